// wave_out.h - the waveOut calls of the Win32 audio backend, which its tests replace.
// Internal to src/audio/win32 and its tests.
#pragma once

#include <windows.h>
// mmsystem.h needs the types windows.h defines first.
#include <mmsystem.h>

// The waveOut calls the music backend makes, replaceable so that tests can play the music
// on a device that fails on cue (an error from the position query, a position that stops).
struct WaveOutCalls {
    MMRESULT(WINAPI* open)(LPHWAVEOUT, UINT, LPCWAVEFORMATEX, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT(WINAPI* prepareHeader)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI* write)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI* getPosition)(HWAVEOUT, LPMMTIME, UINT);
    MMRESULT(WINAPI* reset)(HWAVEOUT);
    MMRESULT(WINAPI* unprepareHeader)(HWAVEOUT, LPWAVEHDR, UINT);
    MMRESULT(WINAPI* close)(HWAVEOUT);
    MMRESULT(WINAPI* pause)(HWAVEOUT);
};
// Null: the system's waveOut again. Takes effect at the next audioInit, which then opens a
// device whatever audioUseSilentDevice said before. The device's progress is watched on
// the silent device's clock (setSilentClock in music_stream.h), which a test may drive.
// Main thread.
void useWaveOutCalls(const WaveOutCalls* calls);
