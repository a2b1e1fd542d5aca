/*
 * Derives colours that stay legible on the palette in use. Channels are made linear and weighted
 * into a luminance, two luminances give a contrast ratio, and the colour choosers blend towards a
 * darker or lighter colour until that ratio is high enough.
 */
#include "ThemeColours.h"

#include <algorithm>
#include <cmath>

namespace {

double Channel(double Value) { return Value <= 0.04045 ? Value / 12.92 : std::pow((Value + 0.055) / 1.055, 2.4); }

double Luminance(const QColor& Colour) {
    return 0.2126 * Channel(Colour.redF()) + 0.7152 * Channel(Colour.greenF()) + 0.0722 * Channel(Colour.blueF());
}

// The colour Share of the way from A to B.
QColor Mix(const QColor& A, const QColor& B, double Share) {
    const auto Part = [Share](int From, int To) { return int(std::lround(From + (To - From) * Share)); };
    return QColor(Part(A.red(), B.red()), Part(A.green(), B.green()), Part(A.blue(), B.blue()));
}

}  // namespace

double ContrastRatio(const QColor& A, const QColor& B) {
    const double La = Luminance(A), Lb = Luminance(B);
    // The larger luminance goes on top, so the argument order does not matter. Black on white
    // gives 1.05 / 0.05 = 21.
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

QColor ReadableOn(const QColor& Wanted, const QColor& Background) {
    // Red on white has about 4.0 and is kept, although a colour that must be changed is taken on
    // to 4.5.
    if (ContrastRatio(Wanted, Background) >= 3.0) return Wanted;
    // Near 0.18 black and white contrast about equally, at roughly 4.6, so the chosen end can
    // reach 4.5 on any background.
    const QColor Towards = Luminance(Background) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
    QColor Result = Wanted;
    // Each step blends from Wanted, not from the last result, so step 20 is pure white or black.
    for (int Step = 1; Step <= 20 && ContrastRatio(Result, Background) < 4.5; ++Step)
        Result = Mix(Wanted, Towards, Step / 20.0);
    return Result;
}

TWorkspaceColours WorkspaceColours(const QPalette& Palette) {
    const QColor Window = Palette.color(QPalette::Window), Text = Palette.color(QPalette::WindowText);
    const bool LightWindow = Luminance(Window) >= Luminance(Text);
    const QColor Light = LightWindow ? Window : Text, Dark = LightWindow ? Text : Window;
    // From halfway between the two towards the darker one, until the lighter one reads on it.
    QColor Background = Mix(Light, Dark, 0.5);
    // Black text on white: halfway is grey 128 with contrast 3.9, so 0.55 is tried, giving grey
    // 115 with 4.7.
    for (double Share = 0.55; Share <= 1.0 && ContrastRatio(Light, Background) < 4.5; Share += 0.05)
        Background = Mix(Light, Dark, Share);
    return {Background, Light};
}

QColor SuccessColour(const QColor& Background) { return ReadableOn(QColor(0x00, 0x80, 0x80), Background); }

QColor FailureColour(const QColor& Background) { return ReadableOn(QColor(0xFF, 0x00, 0x00), Background); }
