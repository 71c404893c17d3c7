// tavrin-decode-stream STREAM IMAGE: decodes a printer command stream file, writes what the
// printer would print as IMAGE (.png, otherwise PBM) and a short summary on standard output.
// Exit status 0 for a well-formed stream, 1 for a malformed one (the image shows what was
// decoded before the fault), 2 for a usage or file error.
#include "tools/bitmap_image.h"
#include "tools/command_stream_decoder.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " STREAM IMAGE.png|IMAGE.pbm\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << argv[0] << ": cannot read " << argv[1] << "\n";
        return 2;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const auto job = tests::tools::decodeCommandStream(bytes);

    std::cout << "stream: " << bytes.size() << " bytes, " << job.commands.size() << " commands\n"
              << "job start: " << (job.jobStartSeen ? "yes" : "no") << ", job end: " << (job.jobEndSeen ? "yes" : "no")
              << ", form feeds: " << job.formFeedCount << "\n"
              << "page setup: " << job.pageWidthBytes << " bytes x " << job.pageHeightLines << " lines\n"
              << "density: " << job.density << ", speed: " << job.speed << ", paper type: " << job.paperType << "\n"
              << "padding: horizontal " << job.horizontalPaddingMm << " mm, vertical " << job.verticalPaddingMm
              << " mm\n"
              << "lines: " << job.dataLineCount << " data, " << job.emptyLinesSent << " blank sent, " << job.rows.size()
              << " rows printed\n"
              << "stream: " << (job.error.empty() ? "well-formed" : "malformed: " + job.error) << "\n";

    if (!tests::tools::writeBitmapImage(argv[2], job.rows, job.pageWidthBytes * 8)) {
        std::cerr << argv[0] << ": cannot write " << argv[2] << "\n";
        return 2;
    }
    std::cout << "preview: " << argv[2] << "\n";
    return job.error.empty() ? 0 : 1;
}
