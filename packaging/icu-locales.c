/* Prints what ICU answers, for each of the program's 20 languages, to the
 * questions Qt asks it: the locale data found, the collator's locale and a
 * sort order, upper and lower case, a time zone's display name, the
 * converter aliases. check-bundle.sh runs it once with the system's ICU and
 * once with the bundle's and wants the same text: the bundle's smaller ICU
 * data must not change an answer for these languages. */
#include <stdio.h>
#include <string.h>
#include <unicode/ucal.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>
#include <unicode/ustring.h>

static const char* const kLocales[] = {"en", "ja", "zh_CN", "es", "de", "fr", "ru", "pt", "ar", "it",
                                       "zh_TW", "ko", "nl", "id", "tr", "hi", "th", "ms", "sv", "cs"};
/* Words whose order differs between languages (accents, case, scripts). */
static const char* const kWords[] = {"cote", "côte", "coté", "Côte", "ch", "cz", "hz", "äb", "az",
                                     "ıa", "ia", "İb", "Ω", "日本", "中文", "한국", "ไทย", "हिन्दी", "ж", "ё"};
/* An enum constant, because C accepts it as a fixed array size where a const int would make
   Collation's arrays variable-length. */
enum { kWordCount = sizeof kWords / sizeof kWords[0] };

/* Writes the error to standard output, so a failure shows up in the compared text. The 1 it
   returns is added to main's failure count. */
static int Fail(const char* what, const char* locale, UErrorCode status) {
  printf("%s %s: %s\n", locale, what, u_errorName(status));
  return 1;
}

static void PrintU(const UChar* text, int32_t length) {
  char out[512];
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(out, sizeof out, NULL, text, length, &status);
  printf("%s", U_SUCCESS(status) ? out : "?");
}

static int LocaleData(const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(NULL, locale, &status);
  if (U_FAILURE(status)) return Fail("locale data", locale, status);
  /* ures_open also succeeds, with a warning, when it falls back to a parent or default locale, so
     success alone does not show that the locale has data; the actual locale printed here does. */
  printf("%s data %s %s\n", locale, ures_getLocaleByType(bundle, ULOC_ACTUAL_LOCALE, &status), u_errorName(status));
  ures_close(bundle);
  return 0;
}

/* Sorts indices into kWords, not the words: the collator compares the UTF-16 copies, and the
   result is printed from the original UTF-8 without converting back. */
static int Collation(const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = ucol_open(locale, &status);
  if (U_FAILURE(status)) return Fail("collator", locale, status);
  printf("%s collator %s:", locale, ucol_getLocaleByType(collator, ULOC_ACTUAL_LOCALE, &status));
  UChar words[kWordCount][32];
  int order[kWordCount];
  for (int i = 0; i < kWordCount; ++i) {
    UErrorCode s = U_ZERO_ERROR;
    u_strFromUTF8(words[i], 32, NULL, kWords[i], -1, &s);
    order[i] = i;
  }
  /* Insertion sort that swaps only on UCOL_LESS, so words the collator holds equal keep their
     kWords order and the output is repeatable. Where coté sorts before côte, the first three
     indices go from 0 1 2 to 0 2 1 at i = 2. */
  for (int i = 1; i < kWordCount; ++i)
    for (int j = i; j > 0 && ucol_strcoll(collator, words[order[j]], -1, words[order[j - 1]], -1) == UCOL_LESS; --j) {
      int t = order[j]; order[j] = order[j - 1]; order[j - 1] = t;
    }
  for (int i = 0; i < kWordCount; ++i) printf(" %s", kWords[order[i]]);
  printf("\n");
  ucol_close(collator);
  return 0;
}

/* One status runs through the calls: ICU functions do nothing once it holds a failure, so a single
   check can follow several of them. */
static int CaseAndZone(const char* locale) {
  UChar in[32], out[64];
  UErrorCode status = U_ZERO_ERROR;
  /* Letters whose case mapping depends on the language or changes length: Turkish turns i into İ
     where English gives I, and ß becomes SS, so six characters give seven in upper case. */
  u_strFromUTF8(in, 32, NULL, "iıİIßǅ", -1, &status);
  int32_t n = u_strToUpper(out, 64, in, -1, locale, &status);
  printf("%s upper ", locale); PrintU(out, n);
  n = u_strToLower(out, 64, in, -1, locale, &status);
  printf(" lower "); PrintU(out, n); printf("\n");
  if (U_FAILURE(status)) return Fail("case", locale, status);
  UChar zone[] = {'E', 'u', 'r', 'o', 'p', 'e', '/', 'B', 'e', 'r', 'l', 'i', 'n', 0};
  UCalendar* calendar = ucal_open(zone, -1, locale, UCAL_DEFAULT, &status);
  if (U_FAILURE(status)) return Fail("calendar", locale, status);
  n = ucal_getTimeZoneDisplayName(calendar, UCAL_STANDARD, locale, out, 64, &status);
  printf("%s zone ", locale); PrintU(out, n);
  n = ucal_getTimeZoneDisplayName(calendar, UCAL_SHORT_DST, locale, out, 64, &status);
  printf(" / "); PrintU(out, n); printf("\n");
  /* Closed before the final status check, so the calendar is freed on failure as well. */
  ucal_close(calendar);
  return U_FAILURE(status) ? Fail("zone name", locale, status) : 0;
}

static int Converters(void) {
  static const char* const kNames[] = {"UTF-8", "utf8", "UTF-16LE", "ISO-8859-1", "latin1", "US-ASCII"};
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(kNames[i], &status);
    if (U_FAILURE(status)) return Fail("converter", kNames[i], status);
    printf("converter %s = %s\n", kNames[i], ucnv_getName(converter, &status));
    ucnv_close(converter);
  }
  return 0;
}

int main(void) {
  int failures = Converters();
  /* The results are added, not joined with ||, so a failed check does not stop the others. */
  for (size_t i = 0; i < sizeof kLocales / sizeof kLocales[0]; ++i)
    failures += LocaleData(kLocales[i]) + Collation(kLocales[i]) + CaseAndZone(kLocales[i]);
  return failures ? 1 : 0;
}
