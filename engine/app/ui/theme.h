// The UI theme: colours, radii and text sizes, as data. Widgets take their defaults from the current
// theme when they are created; a screen sets sizes and colours from here, never from literals.
// Sizes are in reference units (the 1920x1080 reference resolution).
#pragma once

#include "engine/app/geometry.h"
#include "engine/app/painter.h"

namespace lattice::app::ui {

struct ColorStates {
  Color Normal;
  Color Highlighted;  // pointer over it (or pressed and dragged back over it)
  Color Pressed;
  Color Disabled;
};

struct Theme {
  // Palette.
  Color Panel = Color::Hex(0xFFFFFF);
  Color PanelShadow = Color::Hex(0x2B2D42, 46);
  Color Primary = Color::Hex(0x36C275);
  Color PrimaryPressed = Color::Hex(0x2AA862);
  Color Secondary = Color::Hex(0x4DA3FF);
  Color SecondaryPressed = Color::Hex(0x3A8BE0);
  Color Warning = Color::Hex(0xFFB020);
  Color WarningPressed = Color::Hex(0xE69A12);
  Color Danger = Color::Hex(0xFF4D5E);
  Color Text = Color::Hex(0x2B2D42);
  Color TextOnColor = Color::Hex(0xFFFFFF);
  Color TextMuted = Color::Hex(0x8D99AE);
  Color Disabled = Color::Hex(0xC9CED6);
  Color Field = Color::Hex(0xF1F4F8);  // text fields, tracks
  Color FieldOutline = Color::Hex(0xD5DBE3);
  Color Focus = Color::Hex(0x4DA3FF);
  Color Dim = Color::Hex(0x1B1D2E, 120);  // behind dialogs

  // Shapes.
  float PanelRadius = 24;
  float ButtonRadius = 28;
  float FieldRadius = 18;
  float ShadowOffset = 8;   // the soft shadow's drop below a panel
  float ShadowSpread = 14;  // its blur reach
  float ButtonDepth = 8;    // the darker lip under a button (its "3D" edge)

  // Text (reference units; nothing below MinText).
  float TitleText = 84;
  float HeadingText = 56;
  float ButtonText = 48;
  float BodyText = 36;
  float MinText = 28;
  float TextOutline = 3;

  // Touch targets.
  float MinTouchTarget = 160;

  ColorStates PrimaryButton() const { return {Primary, Lighter(Primary), PrimaryPressed, Disabled}; }
  ColorStates SecondaryButton() const { return {Secondary, Lighter(Secondary), SecondaryPressed, Disabled}; }
  ColorStates WarningButton() const { return {Warning, Lighter(Warning), WarningPressed, Disabled}; }

  TextStyle TitleStyle() const { return {TitleText, Text, FontFace::Rounded, 0, Text}; }
  TextStyle ButtonStyle() const { return {ButtonText, TextOnColor, FontFace::Rounded, 0, Text}; }
  TextStyle BodyStyle() const { return {BodyText, Text, FontFace::Body, 0, Text}; }

  static Color Lighter(Color c, float amount = 0.12f);
  static Color Darker(Color c, float amount = 0.18f);
};

// The theme widgets use for their defaults. SetTheme replaces it (the new one applies to widgets made
// afterwards); the object must outlive them.
const Theme& CurrentTheme();
void SetTheme(const Theme& theme);

}  // namespace lattice::app::ui
