/*
 * Prints the same five points twice as "(x, y) " groups, first from arrays and then from structs,
 * with one print call for each point.
 */
#include "platform.h"

#include <array>

int main() {
    platform::start();

    const std::array<int, 2> точки[] = {{4, 6}, {0, 0}, {-7, 11}, {15, 17}, {14, -8}};
    for (const auto точка : точки) {
        platform::print("(%d, %d) ", точка[0], точка[1]);
    }

    const struct {
        int x;
        int y;
    } координаты[] = {{4, 6}, {0, 0}, {-7, 11}, {15, 17}, {14, -8}};
    for (const auto точка : координаты) {
        platform::print("(%d, %d) ", точка.x, точка.y);
    }

    platform::finish();
}
