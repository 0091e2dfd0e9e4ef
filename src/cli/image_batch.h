// Many images in one call: each image's work on a few threads, its output
// printed in the order the images were given, byte for byte what one
// thread writes.
#pragma once
#include <cstddef>
#include <functional>

// How many threads read `count` images: PELMORA_CLI_THREADS when set (1 to
// 64), else the processors this process may run on, at most 8; one for
// fewer than 16 images.
int ImageBatchThreads(size_t count);

// Runs work(0) .. work(count - 1). On one thread each runs in turn and
// writes to the streams directly; on several, what each writes through
// CliOut and CliErr and the exit code it sets are kept, and printed and
// taken in the same order, a bounded number of images ahead at most.
// Output that can no longer be written ends the run before the next image.
// oneThread keeps the work on this thread, for work whose output decides
// when it stops.
void ForEachImageInOrder(size_t count, const std::function<void(size_t)>& work, bool oneThread = false);

// Whether the command's standard output has failed (a full disk, a closed
// pipe): on a thread reading an image of many, once the printing found it.
bool CliOutputFailed();
