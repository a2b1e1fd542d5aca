#include "TorvaCollation.h"

#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>

namespace {

QLocale CollationLocale() {
    const QLocale System = QLocale::system();
    if (System.language() == QLocale::C || System.name() == QLatin1String("C"))
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return System;
}

QCollator MakeCollator(Qt::CaseSensitivity Case) {
    QCollator C(CollationLocale());
    C.setCaseSensitivity(Case);
    // Digits compare one by one, so "file10" orders before "file2".
    C.setNumericMode(false);
    C.setIgnorePunctuation(false);
    return C;
}

bool IsAscii(QStringView Text) {
    for (QChar C : Text)
        if (C.unicode() >= 0x80) return false;
    return true;
}

char16_t FoldAscii(char16_t C) { return C >= u'A' && C <= u'Z' ? char16_t(C + 32) : C; }

// The weights by which the collation orders texts of printable ASCII (0x20 to 0x7E), taken
// from the collator: a primary weight per character (its rank with case ignored) and a case
// weight. Such texts compare by their primary weights first (the shorter text first when one
// is the start of the other) and, where those are all equal, by the case weight at the first
// place where it differs. That holds for the English collation; the table is used only when
// the collator is English and agrees with it on every pair of characters and on a sample of
// longer texts.
class TAsciiOrder {
public:
    TAsciiOrder() {
        if (CollationLocale().language() != QLocale::English) return;
        const QCollator& Sensitive = TorvaCollator();
        const QCollator& Blind = TorvaCollatorIgnoreCase();
        std::vector<QString> Chars;
        for (char16_t C = 0x20; C < 0x7F; ++C) Chars.push_back(QString(QChar(C)));
        std::vector<int> ByRank(Chars.size());
        std::iota(ByRank.begin(), ByRank.end(), 0);
        std::stable_sort(ByRank.begin(), ByRank.end(),
                         [&](int A, int B) { return Blind.compare(Chars[A], Chars[B]) < 0; });
        int Rank = 0;
        for (size_t K = 0; K < ByRank.size(); ++K) {
            if (K > 0 && Blind.compare(Chars[ByRank[K - 1]], Chars[ByRank[K]]) != 0) ++Rank;
            FPrimary[0x20 + ByRank[K]] = uint8_t(Rank + 1);
        }
        for (char16_t C = u'a'; C <= u'z'; ++C) {
            const int Order = Sensitive.compare(QString(QChar(C)), QString(QChar(char16_t(C - 32))));
            if (Order == 0) return;
            FCase[C] = Order < 0 ? 0 : 1;
            FCase[C - 32] = Order < 0 ? 1 : 0;
        }
        FUsable = Agrees();
    }

    bool Usable() const { return FUsable; }

    // Texts of printable ASCII only.
    int Compare(QStringView A, QStringView B, bool IgnoreCase) const {
        const qsizetype N = std::min(A.size(), B.size());
        for (qsizetype I = 0; I < N; ++I) {
            const uint8_t PA = FPrimary[A[I].unicode()], PB = FPrimary[B[I].unicode()];
            if (PA != PB) return PA < PB ? -1 : 1;
        }
        if (A.size() != B.size()) return A.size() < B.size() ? -1 : 1;
        if (IgnoreCase) return 0;
        for (qsizetype I = 0; I < N; ++I) {
            const uint8_t CA = FCase[A[I].unicode()], CB = FCase[B[I].unicode()];
            if (CA != CB) return CA < CB ? -1 : 1;
        }
        return 0;
    }

    static bool Eligible(QStringView Text) {
        for (QChar C : Text)
            if (C.unicode() < 0x20 || C.unicode() > 0x7E) return false;
        return true;
    }

private:
    bool Agrees() const {
        const auto Sign = [](int V) { return (V > 0) - (V < 0); };
        const auto Check = [&](const QString& A, const QString& B) {
            return Sign(Compare(A, B, false)) == Sign(TorvaCollator().compare(A, B)) &&
                   Sign(Compare(A, B, true)) == Sign(TorvaCollatorIgnoreCase().compare(A, B));
        };
        for (char16_t X = 0x20; X < 0x7F; ++X)
            for (char16_t Y = 0x20; Y < 0x7F; ++Y)
                if (!Check(QString(QChar(X)), QString(QChar(Y)))) return false;
        // Longer texts over letters of both cases, digits and punctuation, from a fixed seed.
        static const char16_t Alphabet[] = u"aAbBcChHlLsSzZ09 ._-~!()[]$+=";
        constexpr int Letters = int(std::size(Alphabet)) - 1;
        uint32_t Seed = 20270103;
        const auto Next = [&] { return (Seed = Seed * 1103515245u + 12345u) >> 16; };
        const auto Make = [&] {
            QString S;
            for (int K = int(Next() % 6) + 1; K > 0; --K) S += QChar(Alphabet[Next() % Letters]);
            return S;
        };
        for (int K = 0; K < 2000; ++K) {
            const QString A = Make();
            QString B = K % 3 == 0 ? A : Make();
            if (K % 3 == 0 && !B.isEmpty()) B[int(Next() % B.size())] = QChar(Alphabet[Next() % Letters]);
            if (!Check(A, B)) return false;
        }
        return true;
    }

    std::array<uint8_t, 128> FPrimary{};
    std::array<uint8_t, 128> FCase{};
    bool FUsable = false;
};

const TAsciiOrder& AsciiOrder() {
    static const TAsciiOrder Order;
    return Order;
}

}  // namespace

const QCollator& TorvaCollator() {
    static const QCollator C = MakeCollator(Qt::CaseSensitive);
    return C;
}

const QCollator& TorvaCollatorIgnoreCase() {
    static const QCollator C = MakeCollator(Qt::CaseInsensitive);
    return C;
}

bool TorvaFoldedEqual(QStringView A, QStringView B) {
    if (IsAscii(A) && IsAscii(B)) {
        if (A.size() != B.size()) return false;
        for (qsizetype I = 0; I < A.size(); ++I)
            if (FoldAscii(A[I].unicode()) != FoldAscii(B[I].unicode())) return false;
        return true;
    }
    return A.toString().toCaseFolded() == B.toString().toCaseFolded();
}

size_t TorvaFoldedHash(QStringView Text) {
    // FNV-1a over the folded UTF-16 units.
    const auto Hash = [](QStringView Folded, bool Fold) {
        uint64_t H = 14695981039346656037ull;
        for (QChar C : Folded) {
            const char16_t U = Fold ? FoldAscii(C.unicode()) : C.unicode();
            H = (H ^ uint64_t(U)) * 1099511628211ull;
        }
        return size_t(H ^ (H >> 29));
    };
    if (IsAscii(Text)) return Hash(Text, true);
    const QString Folded = Text.toString().toCaseFolded();
    return Hash(Folded, false);
}

void TorvaSortByText(std::vector<int>& Order, const std::function<QStringView(int)>& TextOf, Qt::CaseSensitivity Case,
                     bool Descending) {
    if (Order.size() < 2) return;
    const bool IgnoreCase = Case == Qt::CaseInsensitive;
    const TAsciiOrder& Ascii = AsciiOrder();
    bool Fast = Ascii.Usable();
    for (size_t K = 0; Fast && K < Order.size(); ++K) Fast = TAsciiOrder::Eligible(TextOf(Order[K]));
    if (Fast) {
        // Texts often come in order already (archives are mostly written sorted): one pass sees it.
        const auto InOrder = [&](int A, int B) {
            const int C = Ascii.Compare(TextOf(A), TextOf(B), IgnoreCase);
            return Descending ? C > 0 : C < 0;
        };
        if (std::is_sorted(Order.begin(), Order.end(), InOrder)) return;
    }
    // The texts (or their sort keys) by slot in Order, then the slots sorted.
    std::vector<int> Slots(Order.size());
    std::iota(Slots.begin(), Slots.end(), 0);
    const auto SortSlots = [&](const auto& Less) {
        if (Descending)
            std::stable_sort(Slots.begin(), Slots.end(), [&](int A, int B) { return Less(B, A); });
        else
            std::stable_sort(Slots.begin(), Slots.end(), Less);
    };
    if (Fast) {
        std::vector<QStringView> Texts;
        Texts.reserve(Order.size());
        for (int K : Order) Texts.push_back(TextOf(K));
        SortSlots([&](int A, int B) { return Ascii.Compare(Texts[size_t(A)], Texts[size_t(B)], IgnoreCase) < 0; });
    } else {
        const QCollator& Collator = IgnoreCase ? TorvaCollatorIgnoreCase() : TorvaCollator();
        std::vector<QCollatorSortKey> Keys;
        Keys.reserve(Order.size());
        for (int K : Order) Keys.push_back(Collator.sortKey(TextOf(K).toString()));
        SortSlots([&](int A, int B) { return Keys[size_t(A)].compare(Keys[size_t(B)]) < 0; });
    }
    std::vector<int> Sorted;
    Sorted.reserve(Order.size());
    for (int S : Slots) Sorted.push_back(Order[size_t(S)]);
    Order.swap(Sorted);
}
