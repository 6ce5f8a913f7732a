/*
 * Answers path queries and creates folders through the POSIX stat and mkdir calls. Wide paths are
 * first turned into UTF-8 by the converter below, which yields an empty string for null, so the
 * path functions test for empty instead of null. The reverse converter decodes UTF-8 into one wide
 * character per code point.
 */
#include "osal/osal_files.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>

std::string osal_to_utf8(const wchar_t* text)
{
	std::string out;
	if (text == nullptr)
		return out;
	for (const wchar_t* p = text; *p != L'\0'; ++p) {
		unsigned long c = static_cast<unsigned long>(*p);
		// Surrogates and values past the Unicode range have no valid UTF-8 form.
		if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
			c = 0xFFFD;
		if (c < 0x80) {
			out += char(c);
		} else if (c < 0x800) {
			out += char(0xC0 | (c >> 6));
			out += char(0x80 | (c & 0x3F));
		} else if (c < 0x10000) {
			// U+20AC, for example, becomes E2 82 AC.
			out += char(0xE0 | (c >> 12));
			out += char(0x80 | ((c >> 6) & 0x3F));
			out += char(0x80 | (c & 0x3F));
		} else {
			out += char(0xF0 | (c >> 18));
			out += char(0x80 | ((c >> 12) & 0x3F));
			out += char(0x80 | ((c >> 6) & 0x3F));
			out += char(0x80 | (c & 0x3F));
		}
	}
	return out;
}

std::wstring osal_from_utf8(const std::string& text)
{
	std::wstring out;
	size_t i = 0;
	while (i < text.size()) {
		const unsigned char lead = static_cast<unsigned char>(text[i]);
		unsigned long c = 0;
		size_t extra = 0;
		if (lead < 0x80) {
			c = lead;
		} else if ((lead & 0xE0) == 0xC0) {
			c = lead & 0x1F;
			extra = 1;
		} else if ((lead & 0xF0) == 0xE0) {
			c = lead & 0x0F;
			extra = 2;
		} else if ((lead & 0xF8) == 0xF0) {
			c = lead & 0x07;
			extra = 3;
		} else {
			out += wchar_t(0xFFFD);
			++i;
			continue;
		}
		bool ok = true;
		for (size_t k = 1; ok && k <= extra; ++k) {
			if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
				ok = false;
			else
				c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
		}
		if (!ok) {
			out += wchar_t(0xFFFD);
			// Skipping one byte, not the whole expected length, lets decoding resume at a valid
			// character right behind a broken lead byte.
			++i;
			continue;
		}
		out += wchar_t(c);
		i += extra + 1;
	}
	return out;
}

int osal_is_directory(const wchar_t* path)
{
	struct stat st;
	const std::string p = osal_to_utf8(path);
	return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int osal_path_existsW(const wchar_t* path)
{
	struct stat st;
	const std::string p = osal_to_utf8(path);
	return !p.empty() && ::stat(p.c_str(), &st) == 0 ? 1 : 0;
}

int osal_mkdirp(const wchar_t* path)
{
	const std::string p = osal_to_utf8(path);
	if (p.empty())
		return 2;
	// Starting at 1 avoids an empty first part for an absolute path. "a/b" makes "a", then "a/b".
	for (size_t i = 1; i <= p.size(); ++i) {
		if (i != p.size() && p[i] != '/')
			continue;
		const std::string part = p.substr(0, i);
		if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
			return 2;
	}
	struct stat st;
	// EEXIST is also reported for a plain file, so the end result is checked.
	return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : 2;
}
