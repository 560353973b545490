#include "hotkeys/KeyCodes.h"

#include <QHash>

namespace {

struct Pair
{
    quint32 virtualKey;
    quint32 evdev;
};

// Virtual key code → evdev code (linux/input-event-codes.h). Where one virtual key has
// two evdev names, the first row is the one a grab uses first.
constexpr Pair kTable[] = {
    {0x00, 30},  {0x01, 31},  {0x02, 32},  {0x03, 33},  {0x04, 35},  {0x05, 34},  // A S D F H G
    {0x06, 44},  {0x07, 45},  {0x08, 46},  {0x09, 47},  {0x0A, 86},  {0x0B, 48},  // Z X C V § B
    {0x0C, 16},  {0x0D, 17},  {0x0E, 18},  {0x0F, 19},  {0x10, 21},  {0x11, 20},  // Q W E R Y T
    {0x12, 2},   {0x13, 3},   {0x14, 4},   {0x15, 5},   {0x16, 7},   {0x17, 6},   // 1 2 3 4 6 5
    {0x18, 13},  {0x19, 10},  {0x1A, 8},   {0x1B, 12},  {0x1C, 9},   {0x1D, 11},  // = 9 7 - 8 0
    {0x1E, 27},  {0x1F, 24},  {0x20, 22},  {0x21, 26},  {0x22, 23},  {0x23, 25},  // ] O U [ I P
    {0x24, 28},  {0x25, 38},  {0x26, 36},  {0x27, 40},  {0x28, 37},  {0x29, 39},  // ↩ L J ' K ;
    {0x2A, 43},  {0x2B, 51},  {0x2C, 53},  {0x2D, 49},  {0x2E, 50},  {0x2F, 52},  // \ , / N M .
    {0x30, 15},  {0x31, 57},  {0x32, 41},  {0x33, 14},  {0x35, 1},                // ⇥ Space ` ⌫ Esc
    {0x36, 126}, {0x37, 125}, {0x38, 42},  {0x39, 58},  {0x3A, 56},  {0x3B, 29},  // modifiers
    {0x3C, 54},  {0x3D, 100}, {0x3E, 97},
    {0x41, 83},  {0x43, 55},  {0x45, 78},  {0x47, 69},                            // keypad . * + NumLock
    {0x48, 115}, {0x49, 114}, {0x4A, 113},                                        // volume up, down, mute
    {0x4B, 98},  {0x4C, 96},  {0x4E, 74},  {0x51, 117},                           // keypad / Enter - =
    {0x52, 82},  {0x53, 79},  {0x54, 80},  {0x55, 81},  {0x56, 75},               // keypad 0-4
    {0x57, 76},  {0x58, 77},  {0x59, 71},  {0x5B, 72},  {0x5C, 73},               // keypad 5-9
    {0x5D, 124}, {0x5E, 89},  {0x5F, 95},  {0x66, 94},  {0x68, 92},               // JIS keys
    {0x7A, 59},  {0x78, 60},  {0x63, 61},  {0x76, 62},  {0x60, 63},  {0x61, 64},  // F1-F6
    {0x62, 65},  {0x64, 66},  {0x65, 67},  {0x6D, 68},  {0x67, 87},  {0x6F, 88},  // F7-F12
    {0x69, 183}, {0x6B, 184}, {0x71, 185}, {0x6A, 186}, {0x40, 187}, {0x4F, 188}, // F13-F18
    {0x50, 189}, {0x5A, 190},                                                     // F19 F20
    {0x69, 99},  {0x6B, 70},  {0x71, 119},        // Print Screen, Scroll Lock, Pause sit at F13-F15
    {0x6E, 127},                                  // Menu
    {0x72, 110},                                  // Insert sits where Help is
    {0x73, 102}, {0x74, 104}, {0x75, 111}, {0x77, 107}, {0x79, 109},              // ↖ ⇞ ⌦ ↘ ⇟
    {0x7B, 105}, {0x7C, 106}, {0x7D, 108}, {0x7E, 103},                           // ← → ↓ ↑
};

struct Maps
{
    QHash<quint32, QList<quint32>> toEvdev;
    QHash<quint32, quint32> toVirtual;
};

const Maps &maps()
{
    static const Maps m = [] {
        Maps out;
        for (const Pair &p : kTable) {
            out.toEvdev[p.virtualKey].append(p.evdev);
            out.toVirtual.insert(p.evdev, p.virtualKey);
        }
        return out;
    }();
    return m;
}

} // namespace

QList<quint32> KeyCodes::evdevForVirtual(quint32 virtualKeyCode)
{
    return maps().toEvdev.value(virtualKeyCode);
}

std::optional<quint32> KeyCodes::virtualForEvdev(quint32 evdevCode)
{
    const auto &m = maps().toVirtual;
    if (auto it = m.constFind(evdevCode); it != m.cend())
        return *it;
    return std::nullopt;
}
