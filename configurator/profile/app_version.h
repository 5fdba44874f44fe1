#pragma once
// The configuration program's version: every text that shows it derives
// from these numbers.

inline constexpr const char* presdan_program_name = "DALI-Presdan";
inline constexpr int presdan_version_major = 4;
inline constexpr int presdan_version_minor = 7;
inline constexpr int presdan_version_build = 2;
inline constexpr int presdan_version_revision = 2820;
inline constexpr const char* presdan_build_tag = "J";

// The four parts of the program's version (major, minor, build, revision).
inline bool get_program_file_version(int& major, int& minor, int& build, int& revision)
{
    major = presdan_version_major;
    minor = presdan_version_minor;
    build = presdan_version_build;
    revision = presdan_version_revision;
    return true;
}
