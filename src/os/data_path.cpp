// data_path.cpp - where the show's data files are read from. Main thread.
#include "os/files.h"

#include "os/backend.h"

static std::string dataDirectory;

void setDataDirectory(const char* directory) { dataDirectory = directory ? directory : ""; }

std::string dataPath(const char* fileName) {
    if (dataDirectory.empty()) return fileName;
    std::string path = dataDirectory;
    if (!isPathSeparator(path.back())) path += '/';
    return path + fileName;
}
