#pragma once

#include <QString>
#include <array>

namespace talvorw {

// What the output commands need of a page: the twelve cell texts as shown and the
// note ids behind them. ids[0] is 0 on the lower pages, whose center is never saved.
struct PageContent {
    int level = 1;                  // 1..4
    std::array<QString, 12> texts;  // Text1 .. Text12
    std::array<int, 12> ids{};      // h1 .. h12
};

} // namespace talvorw
