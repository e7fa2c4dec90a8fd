#pragma once

// A seam for tests: every open of a scanned file, of the scanned folder and of the trash is told
// to the function installed here, in the thread that makes it.
class FileAccessProbe {
public:
    using Recorder = void (*)(const char* what);

    static void install(Recorder recorder);
    static void note(const char* what);
};
