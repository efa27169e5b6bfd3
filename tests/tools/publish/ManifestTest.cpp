/*
 * Tests the publish library's manifest code by calling it directly: the hex text of timestamps,
 * the exact XML written for a manifest, and the reading of an earlier manifest for copies that can
 * be reused. The last test reads a file on disk, so it uses a temporary folder.
 */
#include "Compressor.h"
#include "Manifest.h"

#include "rules/ManifestFormat.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace publish;

namespace {

TEST(Manifest, TimestampIsTheDoublesBitPatternInHex)
{
    // 1.5 has the double bit pattern 0x3FF8000000000000, written as 16 uppercase hex digits. Zero
    // is padded to full width.
    EXPECT_EQ(timestamp_text(timestamp_bits(1.5)), "3FF8000000000000");
    EXPECT_EQ(timestamp_text(0), "0000000000000000");
    double now = 1765800000.123456;
    // The round trip from double to bits to text and back must give the same double exactly, not
    // just a close one.
    EXPECT_EQ(timestamp_seconds(*timestamp_from_text(timestamp_text(timestamp_bits(now)))), now);
    EXPECT_EQ(timestamp_from_text("3ff8000000000000"), timestamp_bits(1.5));
    EXPECT_EQ(timestamp_from_text("1F"), 0x1Fu);
    // Lowercase digits and short text are accepted. Empty text, a "0x" prefix, 17 digits, trailing
    // blanks and non-hex characters all give nullopt.
    for (std::string bad : {"", "0x3FF8", "3FF80000000000000", "3FF8 ", "G"})
        EXPECT_EQ(timestamp_from_text(bad), std::nullopt) << bad;
}

// ">" needs no escape inside an attribute value, and pugixml writes it as it is.
TEST(Manifest, LayoutAndEscaping)
{
    Manifest manifest;
    // Field order as the XML below shows: path, size, hash, optional timestamp, critical flag,
    // once flag.
    manifest.self = ManifestEntry{"Launcher", 40, "00112233445566778899aabbccddeeff", std::nullopt, false, false};
    manifest.entries.push_back(
        {"a&b<c>\"d\"'e'\\f.txt", 14, "d41d8cd98f00b204e9800998ecf8427e", 0x41DAC84A2946F361, false, false});
    manifest.entries.push_back({"bin\\game.exe", 38, "900150983cd24fb0d6963f7d28e17f72", 1, true, false});
    manifest.entries.push_back({"config\\user.ini", 9, "ffffffffffffffffffffffffffffffff", std::nullopt, false, true});
    // self has no timestamp attribute, and a critical entry changes only the element name. once
    // adds once="once", and even timestamp 1 is written as 16 digits.
    EXPECT_EQ(
        manifest_xml(manifest),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<files>\n"
        "\t<self path=\"Launcher\" size=\"40\" hash=\"00112233445566778899aabbccddeeff\" />\n"
        "\t<normal path=\"a&amp;b&lt;c>&quot;d&quot;'e'\\f.txt\" size=\"14\" "
        "hash=\"d41d8cd98f00b204e9800998ecf8427e\" timestamp=\"41DAC84A2946F361\" />\n"
        "\t<critical path=\"bin\\game.exe\" size=\"38\" hash=\"900150983cd24fb0d6963f7d28e17f72\" "
        "timestamp=\"0000000000000001\" />\n"
        "\t<normal path=\"config\\user.ini\" size=\"9\" hash=\"ffffffffffffffffffffffffffffffff\" once=\"once\" />\n"
        "</files>\n");
    // A manifest with no entries is written as a self-closing files element.
    EXPECT_EQ(manifest_xml(Manifest{}), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<files />\n");
}

TEST(Manifest, EarlierManifestIsReadForWhatCanBeReused)
{
    testsupport::TempDir dir("publish-manifest");
    testsupport::WriteFile(
        dir / "files.xml",
        "<?xml version=\"1.0\"?>\n<anything>\n"
        "<self path=\"Launcher\" size=\"10\" hash=\"00112233445566778899AABBCCDDEEFF\"/>\n"
        "<normal path=\"ok.txt\" size=\"14\" hash=\"d41d8cd98f00b204e9800998ecf8427e\" "
        "timestamp=\"41DAC84A2946F361\"/>\n"
        "<normal path=\"ok.txt\" size=\"99\" hash=\"ffffffffffffffffffffffffffffffff\"/>\n"
        "<critical path=\"older.txt\" size=\"1\" hash=\"d41d8cd98f00b204e9800998ecf8427e\" "
        "timestamp=\"41D0000000000000\"/>\n"
        "<normal path=\"short-hash\" size=\"1\" hash=\"d41d8cd9\"/>\n"
        "<normal path=\"odd-size\" size=\"12abc\" hash=\"d41d8cd98f00b204e9800998ecf8427e\"/>\n"
        "<normal path=\"bad-stamp\" size=\"1\" hash=\"d41d8cd98f00b204e9800998ecf8427e\" timestamp=\"0x12\"/>\n"
        "<normal size=\"1\" hash=\"d41d8cd98f00b204e9800998ecf8427e\"/>\n"
        "</anything>\n");
    // The root element's name is not checked, as "anything" is accepted.
    PreviousManifest previous = read_previous_manifest(dir / "files.xml");

    // Six copies: the element with no path is dropped, and the second ok.txt adds no key.
    ASSERT_EQ(previous.copies.size(), 6u);
    // The hash is read back lowercased.
    EXPECT_EQ(previous.copies["Launcher"].hash, "00112233445566778899aabbccddeeff");
    EXPECT_TRUE(previous.copies["Launcher"].usable());
    const PublishedCopy& ok = previous.copies["ok.txt"];  // the first of two wins
    EXPECT_EQ(ok.size, 14u);
    EXPECT_EQ(ok.timestamp, 0x41DAC84A2946F361u);
    for (std::string unusable : {"short-hash", "odd-size", "bad-stamp"})
        EXPECT_FALSE(previous.copies[unusable].usable()) << unusable;
    ASSERT_TRUE(previous.newest);
    // newest is the largest timestamp read, here ok.txt's rather than older.txt's.
    EXPECT_EQ(*previous.newest, timestamp_seconds(0x41DAC84A2946F361));

    EXPECT_TRUE(read_previous_manifest(dir / "none.xml").copies.empty());
    testsupport::WriteFile(dir / "broken.xml", "<files><normal path=\"a\"></files>");
    // A missing file gives an empty result, but XML that does not parse throws PublishError.
    EXPECT_THROW(read_previous_manifest(dir / "broken.xml"), PublishError);
}

}  // namespace
