// Language direction on real text: for English against each Latin-script
// language of the table and Russian against Ukrainian, the share of samples
// answered right, answered none and answered wrong, per sample length.
//
//   bench_translate_direction samples.tsv
//
// samples.tsv: "<code>\t<short|clause|sentence>\t<text>" lines (udhr/extract.mjs).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "language/masker.h"

namespace {

// One labelled text from the input. `code` is the language the text is known to be in and so the
// expected answer; `length` is the bucket it is counted under.
struct Sample {
    std::string code;
    std::string length;
    std::string text;
};

// Outcome counts for one group of samples. A sample raises exactly one of the three, so total() is
// the number of samples asked about and the divisor for the percentages.
struct Tally {
    std::size_t right = 0, none = 0, wrong = 0;
    std::size_t total() const { return right + none + wrong; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s samples.tsv\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<Sample> samples;
    for (std::string line; std::getline(in, line);) {
        auto a = line.find('\t');
        // Without a first tab, a + 1 wraps round to 0 and this search also finds nothing, so
        // testing both positions afterwards is enough to drop the line.
        auto b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        // For "en\tshort\tHello" the tabs are at 2 and 8, giving "en", "short" (5 characters from
        // 3) and "Hello" (from 9). Further tabs stay in the text.
        samples.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    // A file that cannot be opened ends here too, since the first getline fails. It exits with 1,
    // where wrong usage exits with 2.
    if (samples.empty()) {
        std::fprintf(stderr, "no samples in %s\n", argv[1]);
        return 1;
    }
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"en", "es"}, {"en", "fr"}, {"en", "de"}, {"en", "pt"}, {"en", "it"}, {"en", "pl"},
        {"en", "nl"}, {"en", "tr"}, {"en", "id"}, {"en", "vi"}, {"ru", "uk"},
    };
    const std::vector<std::string> lengths = {"short", "clause", "sentence"};
    std::map<std::string, Tally> worst;  // by length, over all pairs
    for (const auto& [a, b] : pairs) {
        for (const auto& length : lengths) {
            Tally tally;
            for (const auto& s : samples) {
                // Samples of both languages count, so each English sample is asked again for every
                // pair that has English in it.
                if (s.length != length || (s.code != a && s.code != b)) continue;
                auto found = kavo::language::which_language(s.text, a, b);
                if (!found) ++tally.none;
                else if (*found == s.code) ++tally.right;
                else ++tally.wrong;
            }
            // A pair with no samples of this length prints nothing, which also keeps the divisor
            // below from being zero.
            if (tally.total() == 0) continue;
            const double n = static_cast<double>(tally.total());
            const std::string name = fmt::format("translate.direction.{}-{}.{}", a, b, length);
            fmt::print("{}.right: {:.1f} %\n", name, 100.0 * tally.right / n);
            fmt::print("{}.none: {:.1f} %\n", name, 100.0 * tally.none / n);
            fmt::print("{}.wrong: {:.1f} %\n", name, 100.0 * tally.wrong / n);
            // Adds counts, not percentages, so a pair with more samples weighs more in the
            // summary.
            auto& all = worst[length];
            all.right += tally.right;
            all.none += tally.none;
            all.wrong += tally.wrong;
        }
    }
    for (const auto& length : lengths) {
        const auto& t = worst[length];
        const double n = static_cast<double>(t.total());
        fmt::print("translate.direction.all.{}.right: {:.1f} %\n", length, 100.0 * t.right / n);
        fmt::print("translate.direction.all.{}.none: {:.1f} %\n", length, 100.0 * t.none / n);
        // Two decimals keep small shares visible: 1 wrong in 2500 prints as 0.04, where one
        // decimal would show 0.0.
        fmt::print("translate.direction.all.{}.wrong: {:.2f} %\n", length, 100.0 * t.wrong / n);
    }
    return 0;
}
