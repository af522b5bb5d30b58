#pragma once
// One kind of input of the packer (scripts, art, ...): reads its part of SRC and adds bundles and
// assets to the set. A new kind of content is a new source, the rest of the packer stays as it is.
#include <string>

#include "content/BundleSet.h"

namespace content {

struct PackOptions;

class ContentSource {
public:
    virtual ~ContentSource() = default;
    virtual std::string Name() const = 0;
    // Throws std::runtime_error naming the file on any failure.
    virtual void Collect(BundleSet& set, const PackOptions& options) = 0;
};

} // namespace content
