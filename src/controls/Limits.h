#pragma once

// Fixed figures of the controls and the look.
namespace kzr::controls
{
constexpr int layerColourCount = 10;

// theme::font: fonts shrink by the global scale raised to this power, at most
// by this factor.
constexpr float fontShrinkExponent = 0.65f;
constexpr float maxFontCompensation = 1.35f;

// Icons: design box and stroke width in pixels.
constexpr float iconDesignSize = 24.0f;
constexpr float iconStrokeWidth = 1.8f;
constexpr int iconKindCount = 19;

// Icon button: inner margin, largest icon, caption font height.
constexpr int iconButtonMargin = 6;
constexpr int iconButtonMaxIcon = 20;
constexpr float iconButtonCaptionHeight = 12.5f;
constexpr float buttonCorner = 6.0f;

// Long press: hold time and the drag distance that cancels it.
constexpr int longPressMs = 600;
constexpr int longPressCancelDistance = 9;

// Look and feel: the slider margin kept at both ends of a linear travel.
constexpr int sliderThumbRadius = 12;

// A fader whose cap travels less than this cannot be set with any care.
constexpr int faderMinTravel = 60;

// On-screen keyboard: width of each octave button, the narrowest range in
// white keys, the highest first note of the range, the poll of the lit keys,
// the softest mouse velocity and the velocity of the computer keys.
constexpr int keyboardButtonWidth = 22;
constexpr int keyboardMinWhiteKeys = 7;
constexpr int keyboardMaxLowestNote = 108;
constexpr int keyboardLightPollMs = 33;
constexpr int keyboardMinVelocity = 40;
constexpr int keyboardComputerKeyVelocity = 100;

// Wheels: highest reported values, travel (height less a margin, never less
// than the minimum), and the spring-back's tick, step towards the centre and
// the distance from which it lands on the centre.
constexpr int pitchWheelMax = 16383;
constexpr int modWheelMax = 127;
constexpr int wheelTravelMargin = 24;
constexpr int wheelMinTravel = 20;
constexpr int wheelSpringIntervalMs = 16;
constexpr float wheelSpringStep = 0.35f;
constexpr float wheelSpringSnap = 0.002f;

// Level meter: poll interval, scale floor, colour bands, fall rates and the
// peak hold in ticks.
constexpr int meterIntervalMs = 33;
constexpr float meterFloorDb = -60.0f;
constexpr float meterYellowFrom = 0.72f;
constexpr float meterRedFrom = 0.9f;
constexpr float meterLevelFall = 0.85f;
constexpr float meterPeakFall = 0.95f;
constexpr int meterPeakHoldTicks = 30;

// Fader detent: a step above this fraction of the range counts as coarse and
// catches within this many steps; finer sliders catch within this fraction of
// the travel. Ticks are at most this long.
constexpr double coarseStepFraction = 0.01;
constexpr double detentStepCatch = 0.9;
constexpr double detentTravelCatch = 0.03;
constexpr float detentTickMaxLength = 7.0f;

// MIDI-learn dot of faders and knobs.
constexpr float learnDotDiameter = 7.0f;

// Knob: value pop-up hover time, drag pixels for the whole range, caption.
constexpr int knobPopupHoverMs = 2000;
constexpr int knobDragSensitivity = 140;
constexpr int knobCaptionHeight = 16;

// Knob pager gestures: a swipe starts after this many pixels when the
// horizontal movement dominates by this factor and turns the page beyond the
// turn distance; a knob drag starts after this many vertical pixels and sweeps
// the whole range over the sweep.
constexpr int swipeStartDistance = 15;
constexpr double swipeDominance = 1.3;
constexpr int swipeTurnDistance = 40;
constexpr int knobDragStartDistance = 7;
constexpr int pagerDragSweepPixels = 160;
constexpr int pagerBandHeight = 18;

// Fader bank: box margins and gaps, fader widths in a row and on a page,
// fader tops and the height the boxes keep around them.
constexpr int bankBoxMargin = 10;
constexpr int bankBoxGap = 8;
constexpr int bankMinFaderWidth = 58;
constexpr int bankMaxFaderWidth = 96;
constexpr int bankPageChrome = 76;
constexpr int bankPagedMaxFaderWidth = 170;
constexpr int bankRowFaderTop = 30;
constexpr int bankRowFaderInset = 56;
constexpr int bankPagedFaderTop = 28;
constexpr int bankPagedFaderInset = 52;
// A stepped view this close to a group start counts as being at it.
constexpr int bankStepSlack = 4;
// Defaults this close to either end of the range get no reference mark.
constexpr float bankMarkEdge = 0.02f;
} // namespace kzr::controls
