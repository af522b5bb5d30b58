#pragma once
// The 100-object template the template and bundle benchmarks share: a grid of 9 rows of 10 cells, each
// cell carrying a component with five fields (numbers, text, a vector and a reference to its row).
#include <string>

#include "engine/core/ComponentFields.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace benchgrid {

class Cell : public engine::Component {
public:
    const char* TypeName() const override { return "Bench.Cell"; }
    bool ReceivesFrameEvents() const override { return false; }
    int mIndex = 0;
    float mWeight = 0;
    std::string mLabel;
    engine::Vector3 mOffset;
    engine::Handle<engine::GameObject> mRow;
};

inline void DeclareCell() {
    engine::ComponentRegistry::Declare<Cell>("Bench.Cell", [](engine::FieldList<Cell>& f) {
        f.Field("mIndex", &Cell::mIndex);
        f.Field("mWeight", &Cell::mWeight);
        f.Field("mLabel", &Cell::mLabel);
        f.Field("mOffset", &Cell::mOffset);
        f.Field("mRow", &Cell::mRow);
    });
}
// Declared when the benchmark program starts (the header is part of its one source file).
inline const bool kCellDeclared = (DeclareCell(), true);

constexpr int kRows = 9;
constexpr int kCellsPerRow = 10; // 1 + 9 + 90 = 100 objects

inline std::string TemplateJson() {
    std::string rows;
    for (int r = 0; r < kRows; ++r) {
        std::string cells;
        for (int c = 0; c < kCellsPerRow; ++c) {
            if (c) cells += ",";
            cells += R"({"name": "Cell)" + std::to_string(c) + R"(", "transform": {"position": [)" + std::to_string(c) +
                     R"(, 0, 0]}, "components": [{"type": "Bench.Cell", "fields": {"mIndex": )" + std::to_string(c) +
                     R"(, "mWeight": 0.5, "mLabel": "cell", "mOffset": [1, 2, 3], "mRow": {"$object": "Row)" +
                     std::to_string(r) + R"("}}}]})";
        }
        if (r) rows += ",";
        rows += R"({"name": "Row)" + std::to_string(r) + R"(", "children": [)" + cells + "]}";
    }
    return R"({"template": 1, "root": {"name": "Grid", "children": [)" + rows + "]}}";
}

} // namespace benchgrid
