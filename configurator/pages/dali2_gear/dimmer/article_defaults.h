#pragma once
// The factory values of a DALI-2 LED dimmer that exists only in the program
// (built offline): bank 0 with its header and the maker's cells, the
// dim-to-warm table, bank 2 with the channels' addresses and the operating
// mode, the levels and scenes, and for colour gear its colour part. A cell
// that already holds a value keeps it where the defaults only fill gaps.
// A function of the pages, not of the settings class: it needs the
// catalogue's articles, the feature table and the channel count of the gear
// I/O, which the settings may not include.

class CDALIDevice;
class DALI2DimmerDeviceSettings;

// The device's dimmer settings, filled; null for settings of another class.
// std::runtime_error "incorrect bank0 type" for a bank 0 of another class.
DALI2DimmerDeviceSettings* apply_article_defaults(CDALIDevice& device);
