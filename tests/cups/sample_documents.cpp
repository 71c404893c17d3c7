/*
 * Lays out test labels in printer dots and writes them as a hand-built PDF, next to a fixed text
 * file and a PNG drawn by ImageMagick. Boxes are converted to points, flipped to PDF's upward y
 * axis and filled as rectangles. One rounding from millimetres to lines both places the bottom bar
 * and detects the bottom edge, so the two stay in step.
 */
#include "cups/sample_documents.h"

#include "tools/child_process.h"
#include "tools/test_files.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace tests::cups {
namespace {

// Fixed notation, since PDF numbers allow no exponent: 80 dots become "28.374".
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

double points(int dots) { return dots * 72.0 / dotsPerInch; }

} // namespace

// Rounds to the nearest line: 25 mm gives 199.8, so 200 lines, where truncation would give 199.
int lengthLines(const LabelSize& size) { return static_cast<int>(std::lround(size.lengthMm * dotsPerInch / 25.4)); }

std::vector<InkBox> labelBoxes(const LabelSize& size)
{
    const int lines = lengthLines(size);
    return {{80, 40, 240, 120}, {400, lines - 40, labelWidthDots, lines}};
}

void writeLabelPdf(const std::filesystem::path& path, const LabelSize& size, const std::vector<InkBox>& boxes)
{
    // PDF space starts at the bottom left corner; boxes that reach an edge are drawn a little
    // past it, so that rounding never leaves a white seam there.
    std::string content = "0 g\n";
    for (const InkBox& box : boxes) {
        const double left = points(box.left);
        const double right = box.right >= labelWidthDots ? labelWidthPoints + 2 : points(box.right);
        const double top = size.lengthPoints - points(box.top);
        // On the 25 mm label the bar {400, 160, 576, 200} becomes "141.872 -2.000 64.428 16.121 re
        // f"; the page box clips the overshoot.
        const double bottom = box.bottom >= lengthLines(size) ? -2 : size.lengthPoints - points(box.bottom);
        content +=
            number(left) + " " + number(bottom) + " " + number(right - left) + " " + number(top - bottom) + " re f\n";
    }
    // Order matters: the object at index i gets number i + 1, and references such as "4 0 R" rely
    // on it.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(labelWidthPoints) + " " + number(size.lengthPoints) +
            "] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before appending, so it is the byte position where "N 0 obj" starts.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char entry[32];
        // Each xref entry must be exactly 20 bytes, hence the space before the newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    tools::writeFileText(path, pdf, 0644);
}

void writeTextDocument(const std::filesystem::path& path)
{
    tools::writeFileText(path, "TAVRIN LABEL\nLot 0042 / 2026\n\n[#####]  ok\n", 0644);
}

void writeBarsPng(const std::filesystem::path& path)
{
    const std::string size = std::to_string(barsWidthPixels) + "x" + std::to_string(barsHeightPixels);
    // Rectangle corners are inclusive, hence the - 1 on the far sides: the bars cover columns 0 to
    // 29 and 270 to 299.
    const std::string right = std::to_string(barsWidthPixels - barWidthPixels);
    const std::string last = std::to_string(barsWidthPixels - 1);
    const std::string bottom = std::to_string(barsHeightPixels - 1);
    const tools::ProcessResult result =
        tools::runProcess({"/usr/bin/env", "convert", "-size", size, "xc:white", "-fill", "black", "-draw",
                           "rectangle 0,0 " + std::to_string(barWidthPixels - 1) + "," + bottom, "-draw",
                           "rectangle " + right + ",0 " + last + "," + bottom, "-type", "bilevel", path.string()});
    if (result.exitStatus != 0)
        throw std::runtime_error("convert could not make the PNG: " + result.err);
}

} // namespace tests::cups
