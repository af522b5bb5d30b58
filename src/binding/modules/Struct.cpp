#include "binding/modules/Struct.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <luajit-2.1/lua.hpp>

namespace binding {
namespace {

// Alignment of "!" without a number: that of double and long on the targets we build for.
constexpr size_t kNativeAlign = 8;
constexpr size_t kMaxIntSize = 8;
// Upper bound for numbers written in a format ("c123", "i4", "!8"); keeps sums far from overflow.
constexpr size_t kMaxFormatNumber = 1000000000;

enum class Endian { Little, Big };

constexpr Endian kNativeEndian = std::endian::native == std::endian::big ? Endian::Big : Endian::Little;

// One data item of a format: its option letter and byte size.
struct Item {
    char opt = 0;
    size_t size = 0; // 0 for "s" and "c0", whose length only the data or the argument gives
    bool bSigned = false;
};

// Walks a format string, applying the control options (endianness, alignment, spaces) as it goes and
// handing out the data items one by one. Errors are raised as errors of the format argument.
class FormatReader {
public:
    FormatReader(lua_State* L, const char* fmt, size_t len) : mL(L), mCur(fmt), mEnd(fmt + len) {}

    Endian GetEndian() const { return mEndian; }

    // Next data item, or false at the end of the format.
    bool Next(Item& item) {
        while (mCur < mEnd) {
            char opt = *mCur++;
            switch (opt) {
            case ' ': break;
            case '<': mEndian = Endian::Little; break;
            case '>': mEndian = Endian::Big; break;
            case '!': {
                size_t align = ReadNumber(kNativeAlign);
                if (align == 0 || (align & (align - 1)) != 0)
                    FormatError(lua_pushfstring(mL, "alignment %d is not a power of 2", static_cast<int>(align)));
                mMaxAlign = align;
                break;
            }
            case 'x': item = {opt, 1, false}; return true;
            case 'b':
            case 'B': item = {opt, 1, opt == 'b'}; return true;
            case 'h':
            case 'H': item = {opt, 2, opt == 'h'}; return true;
            case 'l':
            case 'L': item = {opt, 8, opt == 'l'}; return true;
            case 'T': item = {opt, sizeof(size_t), false}; return true;
            case 'i':
            case 'I': {
                size_t size = ReadNumber(sizeof(int));
                if (size < 1 || size > kMaxIntSize)
                    FormatError(lua_pushfstring(mL, "integer size %d out of range [1, %d] in '%c%d'",
                                                static_cast<int>(size), static_cast<int>(kMaxIntSize), opt,
                                                static_cast<int>(size)));
                item = {opt, size, opt == 'i'};
                return true;
            }
            case 'f': item = {opt, sizeof(float), true}; return true;
            case 'd': item = {opt, sizeof(double), true}; return true;
            case 's': item = {opt, 0, false}; return true;
            case 'c': item = {opt, ReadNumber(1), false}; return true;
            default:
                if (opt >= 0x21 && opt < 0x7f) FormatError(lua_pushfstring(mL, "invalid format option '%c'", opt));
                FormatError(lua_pushfstring(mL, "invalid format option (byte %d)", static_cast<unsigned char>(opt)));
            }
        }
        return false;
    }

    // Zero bytes to put before `item` when it starts at `offset`. Numbers align to the smaller of their
    // size and the current alignment; characters, strings and padding never align.
    size_t Padding(const Item& item, size_t offset) const {
        if (item.opt == 'x' || item.opt == 'c' || item.opt == 's' || item.size <= 1 || mMaxAlign <= 1) return 0;
        size_t align = item.size < mMaxAlign ? item.size : mMaxAlign;
        if ((align & (align - 1)) != 0)
            FormatError(lua_pushfstring(mL, "cannot align a %d-byte integer: size is not a power of 2",
                                        static_cast<int>(item.size)));
        return (align - (offset & (align - 1))) & (align - 1);
    }

    [[noreturn]] void FormatError(const char* message) const {
        luaL_argerror(mL, 1, message);
        std::abort(); // luaL_argerror does not return
    }

private:
    size_t ReadNumber(size_t fallback) {
        if (mCur >= mEnd || *mCur < '0' || *mCur > '9') return fallback;
        size_t n = 0;
        while (mCur < mEnd && *mCur >= '0' && *mCur <= '9') {
            n = n * 10 + static_cast<size_t>(*mCur++ - '0');
            if (n > kMaxFormatNumber) FormatError("number in format too large");
        }
        return n;
    }

    lua_State* mL;
    const char* mCur;
    const char* mEnd;
    Endian mEndian = kNativeEndian;
    size_t mMaxAlign = 1;
};

// Writes the low `size` bytes of `value` in the given byte order.
void AddUnsigned(luaL_Buffer* b, uint64_t value, size_t size, Endian endian) {
    char bytes[kMaxIntSize];
    for (size_t i = 0; i < size; ++i) {
        size_t at = endian == Endian::Little ? i : size - 1 - i;
        bytes[at] = static_cast<char>(static_cast<unsigned char>(value >> (8 * i)));
    }
    luaL_addlstring(b, bytes, size);
}

uint64_t ReadUnsigned(const char* data, size_t size, Endian endian) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        size_t at = endian == Endian::Little ? i : size - 1 - i;
        value |= static_cast<uint64_t>(static_cast<unsigned char>(data[at])) << (8 * i);
    }
    return value;
}

// The item as written in a format, quoted ("'i2'", "'B'", "'c3'"), for error messages. Pushes it.
const char* ItemName(lua_State* L, const Item& item) {
    if (item.opt == 'i' || item.opt == 'I' || item.opt == 'c')
        return lua_pushfstring(L, "'%c%d'", item.opt, static_cast<int>(item.size));
    return lua_pushfstring(L, "'%c'", item.opt);
}

// The number at `arg` as the bit pattern of a `size`-byte integer; fractions are cut toward zero and a
// value that does not fit the integer's range is an error rather than silently wrapped.
uint64_t CheckInteger(lua_State* L, int arg, const Item& item) {
    lua_Number n = std::trunc(luaL_checknumber(L, arg));
    int bits = static_cast<int>(item.size) * 8;
    lua_Number lo = item.bSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
    lua_Number hi = item.bSigned ? std::ldexp(1.0, bits - 1) : std::ldexp(1.0, bits); // exclusive
    if (!(n >= lo && n < hi)) luaL_argerror(L, arg, lua_pushfstring(L, "value out of range for %s", ItemName(L, item)));
    if (n < 0) return static_cast<uint64_t>(static_cast<int64_t>(n));
    return static_cast<uint64_t>(n);
}

int Pack(lua_State* L) {
    size_t fmtLen = 0;
    const char* fmt = luaL_checklstring(L, 1, &fmtLen);
    FormatReader reader(L, fmt, fmtLen);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    size_t total = 0;
    int arg = 2;
    Item item;
    while (reader.Next(item)) {
        size_t pad = reader.Padding(item, total);
        for (size_t i = 0; i < pad; ++i) luaL_addchar(&b, '\0');
        total += pad;
        switch (item.opt) {
        case 'x':
            luaL_addchar(&b, '\0');
            total += 1;
            break;
        case 'f': {
            lua_Number n = luaL_checknumber(L, arg++);
            float f = static_cast<float>(n); // rounds as IEEE does: beyond the float range it is infinite
            AddUnsigned(&b, std::bit_cast<uint32_t>(f), sizeof f, reader.GetEndian());
            total += sizeof f;
            break;
        }
        case 'd': {
            double d = luaL_checknumber(L, arg++);
            AddUnsigned(&b, std::bit_cast<uint64_t>(d), sizeof d, reader.GetEndian());
            total += sizeof d;
            break;
        }
        case 's': {
            size_t len = 0;
            const char* s = luaL_checklstring(L, arg, &len);
            if (std::memchr(s, '\0', len)) luaL_argerror(L, arg, "string contains zeros");
            luaL_addlstring(&b, s, len + 1); // with its terminating zero
            total += len + 1;
            ++arg;
            break;
        }
        case 'c': {
            size_t len = 0;
            const char* s = luaL_checklstring(L, arg, &len);
            size_t size = item.size == 0 ? len : item.size;
            if (len < size)
                luaL_argerror(L, arg,
                              lua_pushfstring(L, "string too short for 'c%d' (%d bytes)", static_cast<int>(size),
                                              static_cast<int>(len)));
            luaL_addlstring(&b, s, size);
            total += size;
            ++arg;
            break;
        }
        default: // integers
            AddUnsigned(&b, CheckInteger(L, arg++, item), item.size, reader.GetEndian());
            total += item.size;
            break;
        }
    }
    luaL_pushresult(&b);
    return 1;
}

[[noreturn]] void ShortData(lua_State* L, const Item& item, size_t pos) {
    luaL_argerror(
        L, 2,
        lua_pushfstring(L, "data string too short for %s at byte %d", ItemName(L, item), static_cast<int>(pos + 1)));
    std::abort(); // luaL_argerror does not return
}

int Unpack(lua_State* L) {
    size_t fmtLen = 0;
    const char* fmt = luaL_checklstring(L, 1, &fmtLen);
    size_t len = 0;
    const char* data = luaL_checklstring(L, 2, &len);
    lua_Integer start = luaL_optinteger(L, 3, 1);
    if (start < 1 || static_cast<size_t>(start) > len + 1) luaL_argerror(L, 3, "start position out of range");
    // Alignment counts from the start of the string, not from the start position.
    size_t pos = static_cast<size_t>(start) - 1;
    FormatReader reader(L, fmt, fmtLen);
    int results = 0;
    Item item;
    while (reader.Next(item)) {
        size_t pad = reader.Padding(item, pos);
        if (len - pos < pad) ShortData(L, item, pos);
        pos += pad;
        luaL_checkstack(L, 2, "too many values to unpack");
        switch (item.opt) {
        case 'x':
            if (len - pos < 1) ShortData(L, item, pos);
            pos += 1;
            break;
        case 'f':
            if (len - pos < sizeof(float)) ShortData(L, item, pos);
            lua_pushnumber(L, std::bit_cast<float>(
                                  static_cast<uint32_t>(ReadUnsigned(data + pos, sizeof(float), reader.GetEndian()))));
            pos += sizeof(float);
            ++results;
            break;
        case 'd':
            if (len - pos < sizeof(double)) ShortData(L, item, pos);
            lua_pushnumber(L, std::bit_cast<double>(ReadUnsigned(data + pos, sizeof(double), reader.GetEndian())));
            pos += sizeof(double);
            ++results;
            break;
        case 's': {
            const void* end = std::memchr(data + pos, '\0', len - pos);
            if (!end)
                luaL_argerror(L, 2,
                              lua_pushfstring(L, "unfinished string for 's' at byte %d", static_cast<int>(pos + 1)));
            size_t size = static_cast<size_t>(static_cast<const char*>(end) - (data + pos));
            lua_pushlstring(L, data + pos, size);
            pos += size + 1;
            ++results;
            break;
        }
        case 'c': {
            size_t size = item.size;
            if (size == 0) {
                // "c0" takes its length from the number read just before, which it replaces.
                if (results == 0 || lua_type(L, -1) != LUA_TNUMBER)
                    luaL_argerror(L, 1, "'c0' needs a preceding length");
                lua_Number n = lua_tonumber(L, -1);
                if (!(n >= 0 && n <= static_cast<lua_Number>(len - pos) && n == std::floor(n)))
                    luaL_argerror(L, 2,
                                  lua_pushfstring(L, "bad length %f for 'c0' at byte %d (%d bytes left)", n,
                                                  static_cast<int>(pos + 1), static_cast<int>(len - pos)));
                size = static_cast<size_t>(n);
                lua_pop(L, 1);
                --results;
            }
            if (len - pos < size) ShortData(L, item, pos);
            lua_pushlstring(L, data + pos, size);
            pos += size;
            ++results;
            break;
        }
        default: { // integers
            if (len - pos < item.size) ShortData(L, item, pos);
            uint64_t value = ReadUnsigned(data + pos, item.size, reader.GetEndian());
            if (item.bSigned) {
                // Sign-extend from the item's width.
                if (item.size < 8 && (value >> (item.size * 8 - 1)) & 1) value |= ~uint64_t{0} << (item.size * 8);
                lua_pushnumber(L, static_cast<lua_Number>(static_cast<int64_t>(value)));
            } else {
                lua_pushnumber(L, static_cast<lua_Number>(value));
            }
            pos += item.size;
            ++results;
            break;
        }
        }
    }
    lua_pushinteger(L, static_cast<lua_Integer>(pos + 1));
    return results + 1;
}

int Size(lua_State* L) {
    size_t fmtLen = 0;
    const char* fmt = luaL_checklstring(L, 1, &fmtLen);
    FormatReader reader(L, fmt, fmtLen);
    size_t total = 0;
    Item item;
    while (reader.Next(item)) {
        if (item.opt == 's' || (item.opt == 'c' && item.size == 0))
            reader.FormatError(item.opt == 's' ? "'s' has no fixed size" : "'c0' has no fixed size");
        total += reader.Padding(item, total) + item.size;
    }
    lua_pushnumber(L, static_cast<lua_Number>(total));
    return 1;
}

} // namespace

int OpenStruct(lua_State* L) {
    lua_createtable(L, 0, 3);
    lua_pushcfunction(L, Pack);
    lua_setfield(L, -2, "pack");
    lua_pushcfunction(L, Unpack);
    lua_setfield(L, -2, "unpack");
    lua_pushcfunction(L, Size);
    lua_setfield(L, -2, "size");
    return 1;
}

} // namespace binding
