// RWLocale: the locale that the kit's text forms are formatted in. The stand-in has one,
// global(), which formats as the C library's "C" locale does. Process-wide constant.
#pragma once

class RWLocale {
  public:
    static const RWLocale& global();

    RWLocale(const RWLocale&) = delete;
    RWLocale& operator=(const RWLocale&) = delete;

  private:
    RWLocale() = default;
};
