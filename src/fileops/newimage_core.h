// A new image made from sources in one write: a blank image laid out in
// memory, the sources added to it there as an add adds them (each whole or
// not at all), and the result put in the image's place whole once all are
// in. Whatever fails and whenever the process dies, the image is absent (or
// as it was, when one is replaced) or whole.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "formats/messages.h"
#include "formats/trd.h"
#include "platform/filereplace.h"
#include "platform/hostfile.h"

// Adds the sources to the image being made, through AddSource; what it
// reports is its own.
using AddSourcesTo = std::function<void(HostFile& image, WriteBatch& batch)>;

enum class NewImageResult {
  Made,        // the image is whole at the path
  NotBuilt,    // the image in memory could not be made or read (m says why); nothing written
  NotWritten,  // it could not be put in place (outcome says why)
};
NewImageResult MakeImageFromSources(const std::string& path, std::string_view title, const AddSourcesTo& add,
                                    CoreMessage* m, ReplaceOutcome* outcome);
