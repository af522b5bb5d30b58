#pragma once
// Where a bundle file is read from: the content override folder, where a hot update unpacks its
// bundles, wins over the packaged folder. The script loader and the counted bundle registry both look
// bundles up here, so the two can never disagree about which file a bundle name means.
#include <string>

namespace UAsset {

// The writable data folder + "/UpdateData/Resources/".
std::string ContentOverrideFolder();

// ContentOverrideFolder() + name when that file exists, else base + name (base ends in "/" when it
// names a folder).
std::string LookUpBundleFile(const std::string& name, const std::string& base);

} // namespace UAsset
