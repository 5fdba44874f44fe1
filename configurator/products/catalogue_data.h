#pragma once
// The product data of the device catalogue: article numbers and GTINs of
// the variants the offline builders make, the rows of the feature, version
// override and hardware tables, the device-name rows and product names, the
// embedded firmware rows. One file of our own, so that what is product data
// and what is a rule of the program stays apart.
//
// Values. The rows that decide behaviour the program relies on (the feature
// rows of the LED dimmers, the Korrel sensors, the expander mini and type
// 485; the four hardware rows; the names of the special types) are as the
// program needs them; the rows given to the features the pages and panels
// ask about, and the device kinds of the pages of one kind each, are neutral
// values of our own too. Every article number, GTIN and model name is a neutral
// value of our own: article numbers lie in 8000..8999 (the simulated devices'
// own articles, 7101, 7150, 7205, 7310 and 7403, are taken from sim_catalogue and named
// here too), GTINs in 4260000080000.. . No firmware image ships: the embedded
// firmware rows carry no image, so the batch check offers nothing until an
// image is configured.
//
// Settled points (where the rules read two ways):
// - Suffix patterns. A single "%" matches every non-empty suffix, never the
//   empty one. In the feature table an empty (or unread) suffix matches the
//   empty pattern and any "%x%" pattern; an empty pattern matches nothing
//   else. The device-name rows keep their own reading of the empty pattern:
//   any device whose suffix was read. The picture rows keep theirs: an empty
//   suffix only the empty pattern, a non-empty one never the empty pattern.
// - The grouping mark of an article suffix: true when the suffix holds "GM",
//   with or without the dash ("-350GMDE" has it).
// - The article number in bank 0 of the maker's simulated control devices
//   (the ZRVL power supply included) lies in cells 0x8F..0x92, big-endian,
//   where the identification reads it; the suffix follows from 0x93.
// - Weekday numbers of the production week count Sunday as 1, as the
//   simulated devices do.
// - Picture sets: a device whose production date or hardware version was
//   not read counts as 0, so it takes the rows of the oldest generation. A
//   diagram's canvas is the picture of its first bitmap, else the extent of
//   its figures (our diagrams open with a transparent figure of their size);
//   its elements are moved by the origin.
// - The picture resources (509, 647, 848, 850 and the part markers) are
//   plain cards and discs of our own, not photographs.

#include <cstdint>
#include <span>
#include <string_view>

namespace catalogue_article {
// LED dimmers (D1..D35): one article per catalogue row of the dimmer table.
inline constexpr int32_t D(int n) { return 8000 + n; }
inline constexpr int32_t C1 = 8101;  // circadian controller
inline constexpr int32_t E1 = 8111, E2 = 8112;  // expander articles of type 347
inline constexpr int32_t R1 = 8121, R2 = 8122, R3 = 8123, R4 = 8124, R5 = 8125, R6 = 8126;  // relay modules
inline constexpr int32_t B1 = 8131;  // blind actuator
inline constexpr int32_t T1 = 8141;  // DT6 dim-to-warm gear
inline constexpr int32_t V1 = 8151;  // DT8-to-DT6 converter
inline constexpr int32_t H1 = 8161;  // horticulture gear
inline constexpr int32_t Z(int n) { return 8200 + n; }  // Z1..Z7
// The one-line ZR4L coupler the offline devices dialog offers: a kind of its
// own, so not the four-input couplers' Z4.
inline constexpr int32_t zr4l_one_line = 8210;
inline constexpr int32_t K(int n) { return 8300 + n; }  // K1..K10
inline constexpr int32_t Y1 = 8401, Y2 = 8402;  // rotary devices
// The DALI-2 rotary switch: a rotary of type 408 that its article tells apart.
inline constexpr int32_t rotary_switch = 8403;
inline constexpr int32_t A1 = 8411;  // QV Air
// The DALI-2 phase dimmer of a second article, whose calibration presets
// (lamp types) come with firmware 2.0: before it the page offers only the
// custom calibration.
inline constexpr int32_t phase_dimmer_presets_later = 8561;
// The four-channel tunable-white LED driver of type 460, which gives each
// colour unit two short addresses (two units in the colour and dim-to-warm
// modes, four in the balance mode).
inline constexpr int32_t two_address_tw_driver = 8562;
inline constexpr int32_t W(int n) { return 8420 + n; }  // W1..W10
// The QVSwitch variant that switches by brightness only (no motion modes).
inline constexpr int32_t qvw_brightness_only = W(6);
inline constexpr int32_t Q1 = 8431;  // sequencers
inline constexpr int32_t P1 = 8441;  // power supply with clock
inline constexpr int32_t J1 = 8451;  // JT device
inline constexpr int32_t zrvl = 8461;  // ZRVL power supply
inline constexpr int32_t ulvo_gateway = 8471;
// The identification number of the gateway display's Velmor variant.
inline constexpr uint64_t velmor_display_identification = 0x0000005100C0FFEEull;
inline constexpr int32_t dimmer_3w = 8481;  // the 3 W power supply of type 359
// The two type-375 articles of the DT7 variant; the article that types 384
// and 417 take their default hardware version from; the ZR type-456 article
// of the extended model; the two type-5 articles of feature 27; the one of
// type 355 and of type 426 in the firmware catalogue.
inline constexpr int32_t dt7_375_a = 8491, dt7_375_b = 8492;
// The two articles of the DALI-1 switching gear whose variants (told by the
// article text) have type ids of their own.
inline constexpr int32_t dt7_switch = 8493, dt7_switch_relay = 8494;
inline constexpr int32_t hw_384 = 8401, hw_417 = 8451;
inline constexpr int32_t zr_456_extended = 8201;
// The ZR NFC model's article (the one whose delivery state can be restored;
// the extended type-456 article above is the family's second).
inline constexpr int32_t zr_nfc = Z(1);
inline constexpr int32_t korrel_27_a = 8306, korrel_27_b = 8310;
inline constexpr int32_t fw_355 = 8461, fw_426 = 8427;
// The embedded firmware exclusions.
inline constexpr int32_t fw_excluded_suffixes = 8501, fw_excluded_product_22 = 8502;
}  // namespace catalogue_article

// GTINs G1..G11 and N1, N2.
inline constexpr uint64_t catalogue_gtin_g(int n) { return 4260000080000ull + 10ull * n; }
inline constexpr uint64_t catalogue_gtin_n(int n) { return 4260000081000ull + 10ull * n; }
// The GTIN of the two-address tunable-white driver.
inline constexpr uint64_t two_address_tw_driver_gtin = catalogue_gtin_n(4);

// Composite version major << 16 | minor << 8 | patch.
inline constexpr uint32_t cv(uint32_t major, uint32_t minor, uint32_t patch) { return major << 16 | minor << 8 | patch; }

struct feature_row {
    int32_t feature;
    int32_t type;
    int32_t article;      // -1 any
    const char* pattern;  // null: any suffix
    uint8_t product_code; // 0 any
    uint32_t lowest;      // 0: no bound
    uint32_t highest;     // 0: no bound
};
std::span<const feature_row> feature_rows();

struct version_override_row {
    int32_t type;
    int32_t article;     // -1 any
    const char* suffix;  // null any, compared whole
    int32_t reserved;
    uint32_t version;    // 0: keep the reported one
};
std::span<const version_override_row> version_override_rows();

struct hardware_default_row {
    int32_t type;
    int32_t article;     // -1 any
    const char* suffix;  // null any
    uint16_t value;      // major << 8 | revision letter
};
std::span<const hardware_default_row> hardware_default_rows();

struct device_name_row {
    int32_t type;         // 0 any
    int32_t name;         // a string id, or 10000 + index of product_names()
    uint8_t option_mask;  // 0: the caller's flags pass unchanged
    uint8_t product_code; // 0 any
    int32_t article;      // -1 any
    const char* pattern;  // null any device; "" any device with a suffix
};
std::span<const device_name_row> device_name_rows();
// The product names the rows of 10000 and above name (UTF-8).
std::span<const std::string_view> product_names();

// Korrel devices (classes 4 to 7) by class, type id and Korrel sub-id (-1
// any): a name as the device-name rows give it (-1: no name).
struct korrel_name_row {
    int32_t device_class;
    int32_t type;
    int32_t sub_id;
    int32_t name;
};
std::span<const korrel_name_row> korrel_name_rows();

// The DALI-2 product table, by GTIN: the entry's device-type id, its picture
// id (0: none) and its product name (empty: the catalogue names the device).
// Rows of our own; the first holds the telling picture of the type-359
// dimmer (built-in drawing 0x10), the others the GTINs the offline builders
// give, with their types and neither picture nor name, so a device keeps
// what the catalogue shows for it.
struct dali2_product_row {
    uint64_t gtin;
    int32_t type;
    int32_t picture;
    const wchar_t* name;
};
std::span<const dali2_product_row> dali2_product_rows();

// The German texts of the string ids the catalogue's names use; empty when
// the id is not one of them.
std::wstring_view catalogue_string_de(int id);

// Embedded firmware rows: no image is shipped (image empty).
struct embedded_firmware_entry {
    int32_t type;
    int16_t hardware_code;  // product code, + 256 for DALI-2 devices
    uint32_t lowest, highest;
    uint32_t family;
    uint32_t target;
    std::span<const uint8_t> image;  // bundle container; empty: none configured
};
std::span<const embedded_firmware_entry> embedded_firmware_rows();

// Articles whose type id is theirs alone (the found devices of an address
// search are typed by them); first match wins, suffix pattern as the
// device-name rows.
struct article_type_row {
    int32_t article;
    const char* pattern;
    int32_t type;
    int32_t device_class;
};
std::span<const article_type_row> article_type_rows();

// The switching gear's variants: a device that supports device type 7 and
// carries one of the family's articles takes the type id of the first row
// whose article and suffix pattern (as the device-name rows: an exact text,
// or "%x%" for a text that contains x) match.
struct dt7_article_rule {
    int32_t article;
    const char* pattern;
    int32_t type;
};
std::span<const dt7_article_rule> dt7_article_rules();

// The Korrel 0-10 V interface whose three suffix rows open the control-device
// picture table, and the LCD room controller article.
namespace catalogue_article {
inline constexpr int32_t korrel_0_10v = 8360, korrel_lcd = 8370;
}

// Device kinds of our own for the pages that serve one kind of device each:
// the KOLM input device and the QMTouch touch panel (Korrel class 5, driven
// with 25-bit frames), the SD sequencer (control gear that keeps only its
// groups) and the DALI-2 rotary switch (type 408 with its own article). The
// soft-start module (type 414) has an article of its own too: the offline
// builder gives it, and only a device of that article gets the soft-start's
// factory configuration.
namespace catalogue_kind {
inline constexpr int32_t korrel_input_class = 5;
inline constexpr int32_t kolm_type = 20, qmtouch_type = 21;
inline constexpr int32_t sequencer_sd_type = 490;
inline constexpr int32_t rotary_switch_type = 408;
}  // namespace catalogue_kind
namespace catalogue_article {
inline constexpr int32_t kolm = 8381, qmtouch = 8382, sequencer_sd = 8581, softstart = 8591;
}

// LED drivers of models of our own that the dimmer table has no row for:
// the four-channel driver that switches (device type 7) or cuts the phase
// (device type 4), and the two-channel driver with analogue outputs.
namespace catalogue_article {
inline constexpr int32_t phase_cut_driver = 8621, analogue_driver = 8631;
}
struct led_driver_model {
    int32_t article;
    int32_t type;
    uint8_t channels;
    uint8_t device_type;   // the device type its channels leave the factory with
    uint8_t product_code;  // also the kind code its twin keeps in bank 0
    uint8_t default_mode;  // maker operating mode at delivery
    uint8_t modes;         // the maker modes it offers: bit (mode - 0x90)
    uint8_t hardware;      // its twin's further hardware byte (bank 0 cell 0x8E)
    bool both_edges;       // dims by leading and by trailing edge (bank 0 cell 169 bits 0 and 1)
};
std::span<const led_driver_model> led_driver_models();
const led_driver_model* find_led_driver_model(int32_t article);

// Network model names (neutral data of our own). Gateways and interfaces:
// the multi-line gateway's second article, the websocket and cloud
// gateways' articles (the Ulvo gateway's is ulvo_gateway above), the USB
// interface's and the two serial cables' articles.
namespace catalogue_article {
inline constexpr int32_t multi_line_gateway_2 = 8521;
inline constexpr int32_t display_gateway_1 = 8531, display_gateway_2 = 8532, iot_gateway_2 = 8533, wlan_gateway = 8534;
inline constexpr int32_t usb_interface = 8541;
inline constexpr int32_t serial_cable_a = 8551, serial_cable_b = 8552;
}

// What picks a network model row: a network kind's gateway table, an
// interface record's device-type id, or (1..19) its interface type.
namespace network_model_key {
inline constexpr int32_t multi_line_gateway = -2;
inline constexpr int32_t websocket_gateway = -8;
inline constexpr int32_t rs232_interface = 444;
inline constexpr int32_t usb_interface = 458;
inline constexpr int32_t usb_bootloader = 480;
}

// Searched in order, the first matching row of the key wins.
struct network_model_row {
    int32_t key;
    int32_t article;        // -1 any
    const char* suffix;     // null any; else the whole suffix (multi-line gateways: contained in it)
    int32_t hardware_code;  // -1 any; else the record's product code
    const char* name;       // UTF-8
};
std::span<const network_model_row> network_model_rows();

// Catalogue pictures: picture id (-1000 the device's nameplate), marker kind
// (-1 none) and up to four part positions ({-1, -1} none).
struct catalogue_picture_row {
    int32_t device_class;  // control-device table only
    int32_t type;
    int32_t article;       // -1 any
    const char* suffix;    // null any, compared whole
    int32_t lowest_hardware;  // major << 8 | letter, -1 any
    int32_t picture;
    int32_t marker_kind;
    struct { int32_t x, y; } positions[4];
};
std::span<const catalogue_picture_row> control_device_picture_rows();
std::span<const catalogue_picture_row> gear_picture_rows();

// Picture sets: rows searched in order (see picture_sets.h). A row names a
// built-in diagram (kind 1), a picture id (kind 2; 0x20001..0x21387 a
// built-in drawing whose key texts the row's pairs replace), a picture of the
// program's own image store (kind 3), or only part positions (kind 0).
struct diagram_text_item {
    const wchar_t* text;
    float x, y, size;
    uint8_t font, style;
    float stretch, spacing, angle;
    uint32_t colour;
};
struct diagram_screen_text_item {
    const wchar_t* text;
    uint8_t font, style;
    int16_t size;
    int16_t x, y;
    float spacing, angle;
    uint32_t colour;
};
// Picture id -2 sets the diagram's origin to (x, y) and adds no bitmap.
struct diagram_bitmap_item {
    int32_t picture_id;
    float x, y, scale, angle;
    uint32_t colour;
};
static_assert(sizeof(diagram_bitmap_item) == 24);
// {opcode, a, b, c, d, e, f}: a an ARGB colour, b a pen width or corner
// radius, c..f coordinates.
struct diagram_path_command {
    int32_t opcode;
    uint32_t a;
    float b, c, d, e, f;
};
static_assert(sizeof(diagram_path_command) == 28);
template <class T>
using diagram_groups = std::span<const std::span<const T>>;
struct diagram_definition {
    uint8_t line_scale;
    diagram_groups<diagram_text_item> texts;
    diagram_groups<diagram_screen_text_item> screen_texts;
    diagram_groups<diagram_bitmap_item> bitmaps;
    diagram_groups<diagram_path_command> paths;
};
struct picture_text_pair {
    const wchar_t* value;
    const wchar_t* key;
};
struct picture_part_position {
    int16_t x, y;
};
struct picture_set_row {
    int32_t type;                 // -1 any
    int32_t article;              // -1 any
    const char* suffix;           // null any
    uint8_t product_code;         // 0 any
    uint8_t marker_style;         // 255 none
    uint8_t bound_year, bound_week;  // (year - 2000, week); week 53 and above: no bound
    uint16_t version_bound;       // 0xFFFF any
    std::span<const picture_part_position> positions;  // part numbers 1..n
    int32_t kind;
    int32_t picture_id;
    const diagram_definition* diagram;
    std::span<const picture_text_pair> pairs;
};
std::span<const picture_set_row> picture_set_rows();

// The picture resources of the catalogue (device pictures, part markers,
// controller pictures): our own plain drawings in place of photographs, a
// card for devices, a disc for markers, a band for the tracks of sliders.
struct pictdata_row {
    int32_t id;
    int16_t width, height;
    uint8_t shape;  // 0 card, 1 disc, 2 band shading from fill (left) to ink (right),
                    // 3 a disc of the fill with an "i" of the ink,
                    // 4 a strip of 16 x 16 icons on white: a disc of the fill
                    //   (a trigger's source), an arrow of the ink (its target),
                    // 5 a ceiling sensor on a card of the fill: its lens and
                    //   the three arcs of its detection field below, in the ink,
                    // 6 a wall panel's front at 96 DPI: a rounded body of the
                    //   fill, its screen (49, 45, 144 x 226) of the ink,
                    // 7 a thermometer on a card of the fill: tube, scale and
                    //   the filled bulb in the ink
                    // 8 the seven-key infrared remote: a slim body of the fill,
                    //   a ring of four keys around a centre key and two keys
                    //   below (ir_remote_key_centres) in the ink, key `mark` red
                    // 9 a disc of the fill with an arrow to the right in the ink,
                    // 10 a chip of the fill with its pins and an arrow coming
                    //   down into it, in the ink
    uint32_t fill_argb, ink_argb;
    int8_t mark = -1;
};

// The centres of the seven-key remote's keys (shape 8) in its picture:
// 0 top, 1 bottom, 2 left and 3 right of the ring, 4 its centre, 5 and 6 the
// keys below, left and right.
struct ir_remote_key_centre {
    int16_t x, y;
};
inline constexpr ir_remote_key_centre ir_remote_key_centres[7] = {{30, 40}, {30, 72}, {14, 56}, {46, 56},
                                                                  {30, 56}, {19, 100}, {41, 100}};
std::span<const pictdata_row> pictdata_rows();

// Our own nameplate templates: a card of the size with the device's texts.
struct nameplate_template_row {
    int32_t device_class;  // -1 any
    int32_t type;          // -1 any
    int32_t width, height;
    uint32_t card_argb, text_argb;
};
std::span<const nameplate_template_row> nameplate_template_rows();

// The maker's articles of type-427 gear sold under another brand, by the
// OEM GTIN in bank 1 (neutral values of our own, GTINs 4260000082000..).
inline constexpr uint64_t catalogue_gtin_oem(int n) { return 4260000082000ull + 10ull * n; }
struct oem_article_row {
    uint64_t oem_gtin;
    int32_t article;
};
std::span<const oem_article_row> oem_article_rows();

// The DALI-1 identification table: DALI-1 gear told apart by the GTIN and
// the firmware version (major << 8 | minor, bounds inclusive, 0: open) of
// their bank 0, each row with the type id and two values of the catalogue.
// Neutral rows of our own (GTINs 4260000083000..).
inline constexpr uint64_t catalogue_gtin_dali1(int n) { return 4260000083000ull + 10ull * n; }
struct dali1_identification_row {
    uint64_t gtin;
    uint16_t lowest_firmware, highest_firmware;
    int32_t type;
    int32_t values[2];
};
std::span<const dali1_identification_row> dali1_identification_rows();
