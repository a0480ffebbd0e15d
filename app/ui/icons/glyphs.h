#pragma once

// Glyphs the kit itself shows. Each is one constant; views hold them by
// address.

#include "ui/icons/glyph.h"

namespace tovrin::glyphs {

[[nodiscard]] const Glyph &backChevron();
/// The back arrow of platforms other than Apple's; mirrored in right-to-left text.
[[nodiscard]] const Glyph &backArrow();
[[nodiscard]] const Glyph &information();
[[nodiscard]] const Glyph &network();
[[nodiscard]] const Glyph &eye();
[[nodiscard]] const Glyph &eyeStruck();
[[nodiscard]] const Glyph &magnifier();
[[nodiscard]] const Glyph &cross();
/// Three left-aligned lines shortening downwards; mirrored in right-to-left text.
[[nodiscard]] const Glyph &sort();
/// Three equal lines: the drag handle of a sortable row.
[[nodiscard]] const Glyph &sortHandle();
/// The chevron of rows that open a page; mirrored in right-to-left text.
[[nodiscard]] const Glyph &chevron();
/// The up-down chevron of an options value.
[[nodiscard]] const Glyph &upDown();
/// The check mark of a chosen entry.
[[nodiscard]] const Glyph &check();
/// A plus in a circle: add an entry.
[[nodiscard]] const Glyph &addCircle();
/// A minus in a circle: remove an entry.
[[nodiscard]] const Glyph &removeCircle();
/// Two lines of different length: one entry at a time.
[[nodiscard]] const Glyph &shortLines();
/// A list with a plus: many entries at once.
[[nodiscard]] const Glyph &listAdd();
/// A triangle with an exclamation mark.
[[nodiscard]] const Glyph &warning();
/// A broom: wipe the stored data.
[[nodiscard]] const Glyph &broom();
/// Two overlapping sheets: copy.
[[nodiscard]] const Glyph &copy();
/// Three dots stacked: more actions.
[[nodiscard]] const Glyph &more();
/// Three bullets with lines: a list of ready-made choices.
[[nodiscard]] const Glyph &list();
/// A lightning bolt struck through: stop a fast (QUIC) transport.
[[nodiscard]] const Glyph &presetBlockQuic();
/// Two arrows crossing a barrier: stop peers learning their public address.
[[nodiscard]] const Glyph &presetBlockStun();
/// A padlock struck through: stop encrypted DNS.
[[nodiscard]] const Glyph &presetBlockDot();
/// A loop arrow with a bar: stop traffic coming back to the proxy.
[[nodiscard]] const Glyph &presetBlockLoopback();
/// A house: the local network.
[[nodiscard]] const Glyph &presetLanDirect();
/// Four squares: system services.
[[nodiscard]] const Glyph &presetSystemServicesDirect();
/// An arrow down into a tray: downloads.
[[nodiscard]] const Glyph &presetBittorrentDirect();
/// A pencil: edit an entry.
[[nodiscard]] const Glyph &pencil();
/// A bin with a lid: delete the chosen entries.
[[nodiscard]] const Glyph &trash();
/// A check mark in a square: choose every entry.
[[nodiscard]] const Glyph &selectAll();
/// An arrow turning back on itself: undo the page's changes.
[[nodiscard]] const Glyph &resetArrow();
/// A shield with a keyhole: the home page of the main navigation.
[[nodiscard]] const Glyph &shieldKeyhole();
/// A globe with a meridian and the equator: the server list.
[[nodiscard]] const Glyph &globe();
/// A five-pointed star: the store.
[[nodiscard]] const Glyph &star();
/// A person's head and shoulders in a circle: the account.
[[nodiscard]] const Glyph &personCircle();
/// A cog wheel: general settings.
[[nodiscard]] const Glyph &gear();
/// A speech bubble holding the letter A: the language.
[[nodiscard]] const Glyph &language();

} // namespace tovrin::glyphs
