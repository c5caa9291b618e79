// Languages of the voices as the speech dialog sorts and filters them:
// Windows language ids (a primary language in the low 10 bits, a region
// above), written as hexadecimal lists the way the voices describe
// themselves ("409;9") and the resource texts name them ("409,809").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace talvex {

// The language id of a language tag ("en-us" 0x409, "ja" 0x411); 0 for a
// language without one.
uint16_t LanguageIdForTag(const std::string& tag);
// A voice's "Language" attribute from its tags: the ids in hexadecimal
// (upper case) separated by ";", each once, in the tags' order.
std::string LanguageAttribute(const std::vector<std::string>& tags);
// The id read from the first item of an attribute: each of its first 8
// characters (up to the first ";") shifts the value 4 bits left and adds
// its hexadecimal value (any other character adds 0).
uint32_t ParseLanguageId(const std::string& attribute);
inline int PrimaryLanguage(uint32_t id) { return static_cast<int>(id & 0x3FF); }
// The string that names a primary language (0 for a language without one
// of ours), and the English name of any primary language we know.
int LanguageNameStringId(int primary);
std::string EnglishLanguageName(int primary);

// Whether one ";" item of a voice's attribute equals (without case) one
// "," item of a list text.
bool AttributeMatchesList(const std::string& attribute, const std::string& list);
// The mode filters of the voice list: mode 2 keeps the voices of the study
// languages (string 12417); modes 1 and 3 remove the voices of their
// refused lists (12649, 12650; "0" refuses none).
bool KeepVoiceInMode(int mode, const std::string& attribute, const std::string& studyLanguages,
                     const std::string& padRefused, const std::string& listRefused);

// Stream formats of 16-bit mono output by the voice's natural rate.
int StreamFormatForRate(int rate);
// The natural rate of a voice from its "Frequency" value and name.
int VoiceRate(const std::string& frequency, const std::string& name);

bool EqualNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);

}  // namespace talvex
