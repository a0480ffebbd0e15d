#include "ui/shape/convex_polygon.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovrin {

std::vector<std::array<int, 3>> convexPolygonTriangles(const QPolygonF &polygon)
{
    const int n = int(polygon.size());
    std::vector<std::array<int, 3>> out;
    if (n < 3) {
        return out;
    }
    out.reserve(std::size_t(n - 2));
    // The length round the outline up to each vertex: the chains are split
    // at their middle by length, so the big triangles take the inside and
    // only short ones lie along the curves. A rasteriser shades each small
    // block once per triangle that touches it; a fan from the centre would
    // have every block near it touched by a dozen.
    std::vector<double> along(std::size_t(n) + 1, 0.0);
    for (int i = 0; i < n; ++i) {
        const QPointF d = polygon[(i + 1) % n] - polygon[i];
        along[std::size_t(i) + 1] = along[std::size_t(i)] + std::hypot(d.x(), d.y());
    }
    // The vertex of (a, b) nearest the middle of the way from a to b.
    const auto middle = [&along](int a, int b) {
        const double half = (along[std::size_t(a)] + along[std::size_t(b)]) / 2;
        const auto first = along.begin() + a + 1;
        const auto last = along.begin() + b + 1;
        int m = int(std::lower_bound(first, last, half) - along.begin());
        if (m > a + 1 && half - along[std::size_t(m) - 1] < along[std::size_t(m)] - half) {
            --m;
        }
        return std::clamp(m, a + 1, b - 1);
    };
    // Each chain a..b (b may be n: vertex 0 again) closed by its chord.
    std::vector<std::pair<int, int>> chains;
    const double third = along.back() / 3;
    const int one = std::clamp(int(std::lower_bound(along.begin(), along.end(), third) - along.begin()), 1, n - 2);
    const int two
        = std::clamp(int(std::lower_bound(along.begin(), along.end(), 2 * third) - along.begin()), one + 1, n - 1);
    out.push_back({0, one, two});
    chains.emplace_back(0, one);
    chains.emplace_back(one, two);
    chains.emplace_back(two, n);
    while (!chains.empty()) {
        const auto [a, b] = chains.back();
        chains.pop_back();
        if (b - a < 2) {
            continue;
        }
        const int m = middle(a, b);
        out.push_back({a % n, m % n, b % n});
        chains.emplace_back(a, m);
        chains.emplace_back(m, b);
    }
    return out;
}

} // namespace tovrin
