#include "platform/ui/cell_text.h"

#include <QFontMetrics>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace platform::ui {

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('\t'); }

const QChar kEllipsis(0x2026);

struct Token {
    QString text;
    double value = 0.0;
};

struct Numbers {
    std::vector<Token> tokens;
    // What stands between token k and k + 1, narrowed to one comma or one
    // blank: a rewritten cell keeps its own layout ("0.45,0.45" stays with
    // its commas, "1 2" with its blank).
    std::vector<QString> separators;
};

// The text's numbers, or nothing when a token is not a number.
std::optional<Numbers> ReadNumbers(const QString& text) {
    Numbers numbers;
    qsizetype k = 0;
    while (k < text.size()) {
        const qsizetype gap = k;
        while (k < text.size() && IsSeparator(text[k])) ++k;
        if (k >= text.size()) break;
        if (!numbers.tokens.empty())
            numbers.separators.push_back(text.mid(gap, k - gap).contains(QLatin1Char(',')) ? QStringLiteral(",")
                                                                                            : QStringLiteral(" "));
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
        numbers.tokens.push_back(std::move(token));
    }
    if (numbers.tokens.empty()) return std::nullopt;
    return numbers;
}

// "2.4e-02" -> "2.4e-2", "1e+300" -> "1e300".
std::string CompactExponent(std::string text) {
    const std::size_t e = text.find('e');
    if (e == std::string::npos) return text;
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) {
        if (exponent.front() == '-') sign = "-";
        exponent.erase(0, 1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') exponent.erase(0, 1);
    return text.substr(0, e) + "e" + sign + exponent;
}

// The ways a value can be shown: whole, in the shortest text that reads
// back as the same double (fixed or scientific), or cut after its first
// significant digits, the cut marked with "…" and the exponent kept, so
// that what is shown is the value's own leading digits ("0.4…" for 0.45,
// never the rounded "0.5").
class Forms {
public:
    explicit Forms(double value) {
        char buffer[64];
        auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        shortest_ = CompactExponent(std::string(buffer, written.ptr));
        written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        scientific_ = CompactExponent(std::string(buffer, written.ptr));
        if (!std::isfinite(value)) return;
        negative_ = std::signbit(value);
        const std::size_t e = scientific_.find('e');
        for (std::size_t k = negative_ ? 1 : 0; k < e; ++k)
            if (scientific_[k] != '.') digits_ += scientific_[k];
        exponent_ = std::stoi(scientific_.substr(e + 1));
    }

    // The digits of the exact form; a value with no more is never cut.
    std::size_t digit_count() const { return digits_.size(); }

    QString Whole(const QFontMetrics& metrics) const {
        return Narrower(metrics, QString::fromStdString(shortest_), QString::fromStdString(scientific_));
    }

    // The first `kept` significant digits and the mark; kept below
    // digit_count().
    QString Cut(const QFontMetrics& metrics, std::size_t kept) const {
        const std::string sign = negative_ ? "-" : "";
        std::string scientific = sign + digits_.substr(0, 1);
        if (kept > 1) scientific += "." + digits_.substr(1, kept - 1);
        const QString tail = exponent_ == 0 ? QString() : QStringLiteral("e%1").arg(exponent_);
        const QString cut_scientific = QString::fromStdString(scientific) + kEllipsis + tail;
        // A fixed form is cut only behind its point: "123…" could be 123.4
        // as well as 123456.
        std::string fixed;
        if (exponent_ < 0)
            fixed = sign + "0." + std::string(static_cast<std::size_t>(-exponent_ - 1), '0') + digits_.substr(0, kept);
        else if (static_cast<std::size_t>(exponent_) + 1 < kept)
            fixed = sign + digits_.substr(0, static_cast<std::size_t>(exponent_) + 1) + "." +
                    digits_.substr(static_cast<std::size_t>(exponent_) + 1, kept - static_cast<std::size_t>(exponent_) - 1);
        if (fixed.empty()) return cut_scientific;
        return Narrower(metrics, QString::fromStdString(fixed) + kEllipsis, cut_scientific);
    }

private:
    static QString Narrower(const QFontMetrics& metrics, const QString& a, const QString& b) {
        return metrics.horizontalAdvance(b) < metrics.horizontalAdvance(a) ? b : a;
    }

    std::string shortest_, scientific_, digits_;
    int exponent_ = 0;
    bool negative_ = false;
};

// The cell's numbers, each whole when it has at most `kept` digits and cut
// after `kept` otherwise (kept 0: all whole); missing values show nothing.
QString Joined(const Numbers& numbers, const std::vector<Forms>& forms, const QFontMetrics& metrics, std::size_t kept,
               const std::vector<bool>& missing) {
    QString shown;
    for (std::size_t k = 0; k < forms.size(); ++k) {
        if (k > 0) shown += numbers.separators[k - 1];
        if (missing[k]) continue;
        shown += kept == 0 || forms[k].digit_count() <= kept ? forms[k].Whole(metrics) : forms[k].Cut(metrics, kept);
    }
    return shown;
}

}  // namespace

QString CellDisplayText(const QString& text, const QFontMetrics& metrics, int width, std::optional<double> no_value) {
    const std::optional<Numbers> numbers = ReadNumbers(text);
    std::vector<bool> missing;
    bool marked = false;
    if (numbers)
        for (const Token& token : numbers->tokens) {
            missing.push_back(no_value && token.value == *no_value);
            marked = marked || missing.back();
        }
    QString shown = text;
    if (marked) {
        // The numbers as they stand, nothing where a value is missing.
        shown.clear();
        for (std::size_t k = 0; k < numbers->tokens.size(); ++k) {
            if (k > 0) shown += QStringLiteral("   ");
            if (!missing[k]) shown += numbers->tokens[k].text;
        }
        if (shown.trimmed().isEmpty()) return {};
    }
    if (metrics.horizontalAdvance(shown) <= width) return shown;
    if (!numbers) return metrics.elidedText(text, Qt::ElideRight, width);

    std::vector<Forms> forms;
    std::size_t most_digits = 0;
    for (const Token& token : numbers->tokens) {
        forms.emplace_back(token.value);
        most_digits = std::max(most_digits, forms.back().digit_count());
    }
    // Each number whole in its shortest exact text, then cut after fewer
    // and fewer digits, the same for every number of the cell.
    shown = Joined(*numbers, forms, metrics, 0, missing);
    if (metrics.horizontalAdvance(shown) <= width) return shown;
    for (std::size_t kept = most_digits - 1; kept >= 1 && kept < most_digits; --kept) {
        shown = Joined(*numbers, forms, metrics, kept, missing);
        if (metrics.horizontalAdvance(shown) <= width) return shown;
    }
    // Not even one digit of each fits: the cell says only that it is cut.
    for (QString marks = QStringLiteral("###"); !marks.isEmpty(); marks.chop(1))
        if (metrics.horizontalAdvance(marks) <= width) return marks;
    return {};
}

int CellNumbersWidth(const QString& text, const QFontMetrics& metrics) {
    const std::optional<Numbers> numbers = ReadNumbers(text);
    if (!numbers) return 0;
    std::vector<Forms> forms;
    for (const Token& token : numbers->tokens) forms.emplace_back(token.value);
    const int whole = metrics.horizontalAdvance(Joined(*numbers, forms, metrics, 0, std::vector<bool>(forms.size(), false)));
    return std::min(whole, metrics.horizontalAdvance(text));
}

}  // namespace platform::ui
