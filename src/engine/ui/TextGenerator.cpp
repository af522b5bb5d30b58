#include "engine/ui/TextGenerator.h"

namespace engine {

bool TextGenerationSettings::operator==(const TextGenerationSettings& o) const {
    return font == o.font && fontSize == o.fontSize && lineSpacing == o.lineSpacing && richText == o.richText &&
           scaleFactor == o.scaleFactor && fontStyle == o.fontStyle && textAnchor == o.textAnchor &&
           alignByGeometry == o.alignByGeometry && resizeTextForBestFit == o.resizeTextForBestFit &&
           resizeTextMinSize == o.resizeTextMinSize && resizeTextMaxSize == o.resizeTextMaxSize &&
           updateBounds == o.updateBounds && verticalOverflow == o.verticalOverflow &&
           horizontalOverflow == o.horizontalOverflow && generationExtents == o.generationExtents && pivot == o.pivot &&
           generateOutOfBounds == o.generateOutOfBounds && color == o.color;
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings) {
    Layout(text, settings);
    return true;
}
void TextGenerator::Invalidate() { bHasLast = false; }
float TextGenerator::GetPreferredWidth(std::string_view text, const TextGenerationSettings& settings) {
    Layout(text, settings);
    return 0;
}
float TextGenerator::GetPreferredHeight(std::string_view text, const TextGenerationSettings& settings) {
    Layout(text, settings);
    return 0;
}
void TextGenerator::Layout(std::string_view text, const TextGenerationSettings& settings) {
    mLastText = std::string(text);
    mLastSettings = settings;
    ++mLayouts;
}

} // namespace engine
