/*
 * Refuses a zero modulus, by which Span would divide, a zero addend, and either value above 65535,
 * throwing std::invalid_argument.
 */
#include "net/Scrambler.h"

#include <stdexcept>

namespace Vaskor {

void Scrambler::Validate(const ScrambleConstants& constants) {
    if (constants.d < 1 || constants.d > 0xFFFF)
        throw std::invalid_argument("game scramble modulus d must be between 1 and 65535");
    if (constants.a < 1 || constants.a > 0xFFFF)
        throw std::invalid_argument("game scramble addend a must be between 1 and 65535");
}

} // namespace Vaskor
