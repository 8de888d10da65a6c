#include "platform/ui/cell_text.h"

#include <QFontMetrics>

#include <charconv>
#include <string>
#include <vector>

namespace platform::ui {

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('\t'); }

struct Token {
    QString text;
    double value = 0.0;
};

// The text's numbers, or nothing when a token is not a number.
std::optional<std::vector<Token>> Numbers(const QString& text) {
    std::vector<Token> tokens;
    qsizetype k = 0;
    while (k < text.size()) {
        while (k < text.size() && IsSeparator(text[k])) ++k;
        if (k >= text.size()) break;
        const qsizetype start = k;
        while (k < text.size() && !IsSeparator(text[k])) ++k;
        Token token{text.mid(start, k - start)};
        std::string bytes = token.text.toStdString();
        for (char& c : bytes)
            if (c == 'd' || c == 'D') c = 'e';
        const char* first = bytes.data();
        if (!bytes.empty() && bytes.front() == '+') ++first;
        const auto [end, error] = std::from_chars(first, bytes.data() + bytes.size(), token.value);
        if (error != std::errc() || end != bytes.data() + bytes.size()) return std::nullopt;
        tokens.push_back(std::move(token));
    }
    if (tokens.empty()) return std::nullopt;
    return tokens;
}

// "2.40e-02" -> "2.4e-2", "1e+300" -> "1e300", "1.50" -> "1.5".
std::string Compact(std::string text) {
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        while (mantissa.back() == '0') mantissa.pop_back();
        if (mantissa.back() == '.') mantissa.pop_back();
    }
    if (e == std::string::npos) return mantissa;
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
        if (exponent.front() == '-') sign = "-";
        exponent.erase(0, 1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') exponent.erase(0, 1);
    return mantissa + "e" + sign + exponent;
}

std::string Written(double value, std::chars_format format, int precision) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return Compact(std::string(buffer, result.ptr));
}

}  // namespace

QString CellDisplayText(const QString& text, const QFontMetrics& metrics, int width, std::optional<double> no_value) {
    const std::optional<std::vector<Token>> numbers = Numbers(text);
    const auto missing = [&](const Token& token) { return no_value && token.value == *no_value; };
    QString shown = text;
    if (numbers && no_value) {
        bool marked = false;
        for (const Token& token : *numbers) marked = marked || missing(token);
        if (marked) {
            // The numbers as they stand, nothing where a value is missing.
            shown.clear();
            for (std::size_t k = 0; k < numbers->size(); ++k) {
                if (k > 0) shown += QStringLiteral("   ");
                if (!missing((*numbers)[k])) shown += (*numbers)[k].text;
            }
            if (shown.trimmed().isEmpty()) return {};
        }
    }
    if (metrics.horizontalAdvance(shown) <= width) return shown;
    if (!numbers) return metrics.elidedText(text, Qt::ElideRight, width);

    // The same significant digits for every number of the cell, the most
    // that fit; each number in the narrower of its two forms.
    for (int precision = 15; precision >= 1; --precision) {
        shown.clear();
        for (std::size_t k = 0; k < numbers->size(); ++k) {
            if (k > 0) shown += QStringLiteral("   ");
            if (missing((*numbers)[k])) continue;
            const double value = (*numbers)[k].value;
            const std::string general = Written(value, std::chars_format::general, precision);
            const std::string scientific = Written(value, std::chars_format::scientific, precision - 1);
            shown += QString::fromStdString(scientific.size() < general.size() ? scientific : general);
        }
        if (metrics.horizontalAdvance(shown) <= width) return shown;
    }
    // Not even one digit fits.  The exponent says the number's size, so it
    // stays with the sign and the mantissa goes ("…e-300", or "e-300"
    // where the ellipsis does not fit as well); a mantissa without its exponent ("1e-3…")
    // would read as another number.
    const QString ellipsis(QChar(0x2026));
    for (const QString& cut : {ellipsis, QString()}) {
        shown.clear();
        for (std::size_t k = 0; k < numbers->size(); ++k) {
            if (k > 0) shown += QStringLiteral("   ");
            if (missing((*numbers)[k])) continue;
            const std::string scientific = Written((*numbers)[k].value, std::chars_format::scientific, 0);
            const std::size_t e = scientific.find('e');
            const QString sign = (*numbers)[k].value < 0 ? QStringLiteral("-") : QString();
            shown += e == std::string::npos ? ellipsis : sign + cut + QString::fromStdString(scientific.substr(e));
        }
        if (metrics.horizontalAdvance(shown) <= width) return shown;
    }
    return ellipsis;
}

}  // namespace platform::ui
