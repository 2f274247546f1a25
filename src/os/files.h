// files.h - files and folders, the data directory and the search path.
//
// Threads: main thread only.
#pragma once

#include <string>

// Where "data.avfs" and "music.mp3" are read from: the working directory unless a data
// directory was set (command line --data).
void setDataDirectory(const char* directory);
std::string dataPath(const char* fileName);
bool isDirectory(const char* path);
bool isRegularFile(const char* path);
// The folder and any missing parents; false with the reason in *error when `path` is not
// a folder afterwards.
bool makeDirectories(const char* path, std::string* error);
// `name` joined to `folder` with the system's separator.
std::string joinPath(const std::string& folder, const char* name);
// The folder that holds the running executable, absolute, or "" when the system cannot
// tell. Where an installed copy finds its data relative to itself.
std::string executableDirectory();
// True when `path` names a regular file that can be opened for reading.
bool readableFile(const char* path);
// Puts the file `from` in the place of `to` in one step, replacing a file already there;
// false with the reason in *error.
bool replaceFile(const char* from, const char* to, std::string* error);

// The full path of a program found on the search path, or "" when it is not there.
std::string findProgram(const char* name);
