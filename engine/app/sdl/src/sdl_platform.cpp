/*
 * Connects SDL to the engine's input and painting types: it opens a window with a software
 * renderer, turns SDL events into InputState calls and PlatformEvents flags, and frames the
 * drawing of each picture. Open must succeed before anything else, since the other methods use the
 * window and renderer it creates. PollEvents passes keys, mouse and pad buttons through the small
 * translation functions at the top, which drop or mark what the engine has no name for. The pixel
 * size kept in width and height is shared: opening, size events and Resize write it, while finger
 * positions, ScreenSize and SafeArea read it. A frame is painted between BeginPaint and Present.
 */
#include "engine/app/sdl/sdl_platform.h"

#include "engine/app/sdl/sdl_painter.h"

#include <SDL.h>
#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <string_view>

namespace lattice::app {

namespace {

// Letters, the digits 1 to 9 and F1 to F12 are mapped by offset, so the Key enumerators must run
// in the same unbroken order as SDL's: the scancode for C lies 2 past A and becomes Key::A + 2.
// Scancodes name a key's position on the board, not the letter the layout prints on it.
Key ToKey(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z)
    return static_cast<Key>(static_cast<int>(Key::A) + (code - SDL_SCANCODE_A));
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
    return static_cast<Key>(static_cast<int>(Key::Num1) + (code - SDL_SCANCODE_1));
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
  switch (code) {
    // SDL numbers 0 after 9, so it falls outside the digit range above and needs its own case.
    case SDL_SCANCODE_0:
      return Key::Num0;
    case SDL_SCANCODE_KP_0:
      return Key::Keypad0;
    case SDL_SCANCODE_LEFT:
      return Key::Left;
    case SDL_SCANCODE_RIGHT:
      return Key::Right;
    case SDL_SCANCODE_UP:
      return Key::Up;
    case SDL_SCANCODE_DOWN:
      return Key::Down;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_RETURN:
      return Key::Return;
    case SDL_SCANCODE_KP_ENTER:
      return Key::Return;
    case SDL_SCANCODE_ESCAPE:
      return Key::Escape;
    case SDL_SCANCODE_AC_BACK:
      return Key::Escape;  // a phone's back button
    case SDL_SCANCODE_TAB:
      return Key::Tab;
    case SDL_SCANCODE_BACKSPACE:
      return Key::Backspace;
    case SDL_SCANCODE_DELETE:
      return Key::Delete;
    case SDL_SCANCODE_HOME:
      return Key::Home;
    case SDL_SCANCODE_END:
      return Key::End;
    case SDL_SCANCODE_LSHIFT:
      return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
      return Key::RightShift;
    case SDL_SCANCODE_LCTRL:
      return Key::LeftCtrl;
    case SDL_SCANCODE_RCTRL:
      return Key::RightCtrl;
    default:
      return Key::Unknown;
  }
}

// Returns false and leaves *out unwritten for other buttons, so callers must test the result
// before reading it.
bool ToMouseButton(uint8_t button, MouseButton* out) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      *out = MouseButton::Left;
      return true;
    case SDL_BUTTON_RIGHT:
      *out = MouseButton::Right;
      return true;
    case SDL_BUTTON_MIDDLE:
      *out = MouseButton::Middle;
      return true;
    default:
      return false;
  }
}

// Face buttons are renamed by their place on the pad, so A becomes South and Y becomes North. As
// with ToMouseButton, *out is set only when the result is true.
bool ToPadButton(uint8_t button, PadButton* out) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      *out = PadButton::South;
      return true;
    case SDL_CONTROLLER_BUTTON_B:
      *out = PadButton::East;
      return true;
    case SDL_CONTROLLER_BUTTON_X:
      *out = PadButton::West;
      return true;
    case SDL_CONTROLLER_BUTTON_Y:
      *out = PadButton::North;
      return true;
    case SDL_CONTROLLER_BUTTON_BACK:
      *out = PadButton::Back;
      return true;
    case SDL_CONTROLLER_BUTTON_START:
      *out = PadButton::Start;
      return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      *out = PadButton::LeftShoulder;
      return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      *out = PadButton::RightShoulder;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      *out = PadButton::DPadUp;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      *out = PadButton::DPadDown;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      *out = PadButton::DPadLeft;
      return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      *out = PadButton::DPadRight;
      return true;
    default:
      return false;
  }
}

// Frames before the app has set its painter draw nothing.
NullPainter nullPainter;

}  // namespace

// Returns null with *error filled when video, the window or the renderer fails; missing controller
// support is only logged.
std::unique_ptr<SdlPlatform> SdlPlatform::Open(const PlatformOptions& options, std::string* error) {
  // Touches are touches: SDL would otherwise also report each as a mouse click.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // A video subsystem that is already running is used as it is, so a host that started SDL itself
  // does not have it started again.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("SDL video: ") + SDL_GetError();
    return nullptr;
  }
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    spdlog::warn("no game controllers: {}", SDL_GetError());  // the game plays on without them
  }
  // Without a screen the window's pixels need no upload to a GL texture (on the offscreen driver that
  // would run through a software GL and cost more than the drawing itself).
  const char* driver = SDL_GetCurrentVideoDriver();
  // The null test comes first because a string_view cannot be built from a null pointer. The hint
  // has to be set before the window gets its framebuffer, which is when SDL reads it.
  if (driver != nullptr && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy"))
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // From here on an early return destroys the platform, and its destructor frees whatever has been
  // created so far.
  std::unique_ptr<SdlPlatform> platform(new SdlPlatform());
  platform->options = options;
  Uint32 flags = options.Hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (options.Resizable) flags |= SDL_WINDOW_RESIZABLE;
  platform->window = SDL_CreateWindow(options.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      options.Width, options.Height, flags);
  if (platform->window == nullptr) {
    *error = std::string("window: ") + SDL_GetError();
    return nullptr;
  }
  platform->renderer = SDL_CreateRenderer(platform->window, -1, SDL_RENDERER_SOFTWARE);
  if (platform->renderer == nullptr) {
    *error = std::string("renderer: ") + SDL_GetError();
    return nullptr;
  }
  // This affects SDL's own fills and lines; textures carry a blend mode of their own.
  SDL_SetRenderDrawBlendMode(platform->renderer, SDL_BLENDMODE_BLEND);
  // Read back instead of copied from the options, as the system may grant another size than the
  // one asked for.
  SDL_GetRendererOutputSize(platform->renderer, &platform->width, &platform->height);
  SDL_StopTextInput();  // on only while a text field is selected
  platform->OpenControllers();
  return platform;
}

// The renderer goes first because it draws into the window. The null tests cover an Open that
// stopped halfway.
SdlPlatform::~SdlPlatform() {
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
}

// SDL sends button and axis events only for controllers that have been opened, so those already
// plugged in are opened here and later ones in PollEvents.
void SdlPlatform::OpenControllers() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    // Joysticks that SDL has no controller mapping for are passed over.
    if (SDL_IsGameController(i) && SDL_GameControllerOpen(i) != nullptr)
      spdlog::info("game controller: {}", SDL_GameControllerNameForIndex(i));
  }
}

// Empties the whole SDL queue in one call. Flags in events are only raised here, never lowered, so
// a caller that reuses the struct must clear it between calls.
void SdlPlatform::PollEvents(InputState& input, PlatformEvents& events) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    // The observer sees each event before it is translated, including kinds the switch ignores.
    if (eventObserver) eventObserver(event);
    switch (event.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING:
        events.QuitRequested = true;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        events.WentToBackground = true;
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        events.CameToForeground = true;
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          // SDL sends this for sizes set by the program as well as by the user, so one case covers
          // both.
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            SDL_GetRendererOutputSize(renderer, &width, &height);
            events.Resized = true;
            break;
          // Minimising and restoring a desktop window raise the same flags as a phone app leaving
          // and returning.
          case SDL_WINDOWEVENT_MINIMIZED:
            events.WentToBackground = true;
            break;
          case SDL_WINDOWEVENT_RESTORED:
            events.CameToForeground = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            input.ReleaseAll();  // keys let go while another window had focus never come up here
            break;
          default:
            break;
        }
        break;
      case SDL_KEYDOWN:
        // Auto-repeats are dropped, so a held key counts as one press until its release.
        if (event.key.repeat == 0) input.InjectKey(ToKey(event.key.keysym.scancode), true);
        break;
      case SDL_KEYUP:
        input.InjectKey(ToKey(event.key.keysym.scancode), false);
        break;
      case SDL_TEXTINPUT:
        input.InjectText(event.text.text);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (MouseButton button;
            event.button.which != SDL_TOUCH_MOUSEID && ToMouseButton(event.button.button, &button))
          input.InjectMouseButton(button, true);
        // With MouseAsPointer on, a left click reaches the input twice: as a mouse button above
        // and as a pointer here.
        if (options.MouseAsPointer && event.button.button == SDL_BUTTON_LEFT &&
            event.button.which != SDL_TOUCH_MOUSEID)
          input.InjectPointerDown(InputState::MOUSE_POINTER_ID,
                                  {static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
        break;
      case SDL_MOUSEMOTION:
        // Moves are passed on whether or not a button is held, so a pointer move can arrive
        // without a pointer down before it.
        if (options.MouseAsPointer && event.motion.which != SDL_TOUCH_MOUSEID)
          input.InjectPointerMove(InputState::MOUSE_POINTER_ID,
                                  {static_cast<float>(event.motion.x), static_cast<float>(event.motion.y)});
        break;
      case SDL_MOUSEBUTTONUP:
        if (MouseButton button;
            event.button.which != SDL_TOUCH_MOUSEID && ToMouseButton(event.button.button, &button))
          input.InjectMouseButton(button, false);
        // Mirrors the test for the press, so a pointer that went down with the left button also
        // comes up with it.
        if (options.MouseAsPointer && event.button.button == SDL_BUTTON_LEFT &&
            event.button.which != SDL_TOUCH_MOUSEID)
          input.InjectPointerUp(InputState::MOUSE_POINTER_ID,
                                {static_cast<float>(event.button.x), static_cast<float>(event.button.y)});
        break;
      case SDL_MOUSEWHEEL:
        // The precise value keeps the fractions of a step that smooth wheels and touchpads report.
        input.InjectMouseWheel(event.wheel.preciseY);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // SDL gives finger positions as fractions of the window, so they are scaled to pixels: x =
        // 0.25 in a window 800 wide becomes 200.
        const Vec2 at{event.tfinger.x * static_cast<float>(width),
                      event.tfinger.y * static_cast<float>(height)};
        const auto id = static_cast<int64_t>(event.tfinger.fingerId);
        if (event.type == SDL_FINGERDOWN) input.InjectPointerDown(id, at);
        if (event.type == SDL_FINGERMOTION) input.InjectPointerMove(id, at);
        if (event.type == SDL_FINGERUP) input.InjectPointerUp(id, at);
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        // For this event `which` is a device index, as the open and name calls expect; in other
        // controller events it is an instance id.
        if (SDL_GameControllerOpen(event.cdevice.which) != nullptr)
          spdlog::info("game controller connected: {}", SDL_GameControllerNameForIndex(event.cdevice.which));
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        PadButton button;
        if (ToPadButton(event.cbutton.button, &button))
          input.InjectPadButton(button, event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      }
      case SDL_CONTROLLERAXISMOTION:
        // Only the left stick is passed on, as axis 0 for X and 1 for Y. Full right or down,
        // 32767, becomes 1.0, and no dead zone is applied here.
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
          input.InjectPadAxis(event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1,
                              static_cast<float>(event.caxis.value) / 32767.0f);
        break;
      default:
        break;
    }
  }
}

Vec2 SdlPlatform::ScreenSize() const {
  return {static_cast<float>(width), static_cast<float>(height)};
}

// The insets' W and H hold the right and bottom margins, while the result's hold a width and
// height. On a 400x800 screen, insets of 0, 40, 0, 20 give {0, 40, 400, 740}. Insets larger than
// the screen give a size of zero, not a negative one.
Rect SdlPlatform::SafeArea() const {
  const Rect& inset = options.SimulatedInsets;  // left, top, right, bottom
  return {inset.X, inset.Y, std::max(0.0f, static_cast<float>(width) - inset.X - inset.W),
          std::max(0.0f, static_cast<float>(height) - inset.Y - inset.H)};
}

// The clear overwrites the last frame outright, since SDL ignores the blend mode when clearing.
Painter& SdlPlatform::BeginPaint(Color background) {
  SDL_SetRenderDrawColor(renderer, background.R, background.G, background.B, background.A);
  SDL_RenderClear(renderer);
  return activePainter != nullptr ? *activePainter : nullPainter;
}

// SDL treats the back buffer as undefined after this, so the next frame has to start from
// BeginPaint.
void SdlPlatform::Present() {
  SDL_RenderPresent(renderer);
}

bool SdlPlatform::SaveScreenshot(const std::string& path, std::string* error) {
  return SaveRendererScreenshot(renderer, path, error);
}

// The current state is checked first, so calling this every frame with the same value does
// nothing. On devices with a screen keyboard, starting text input can also bring it up.
void SdlPlatform::SetTextInput(bool on) {
  if (on && SDL_IsTextInputActive() == SDL_FALSE) SDL_StartTextInput();
  if (!on && SDL_IsTextInputActive() == SDL_TRUE) SDL_StopTextInput();
}

void SdlPlatform::Resize(int newWidth, int newHeight) {
  SDL_SetWindowSize(window, newWidth, newHeight);
  SDL_GetRendererOutputSize(renderer, &width, &height);
  // The requested size wins when the renderer still reports another, so ScreenSize is right for
  // the caller at once; a later size event reads the renderer's size again.
  if (width != newWidth || height != newHeight) {  // hidden windows on some drivers resize lazily
    width = newWidth;
    height = newHeight;
  }
}

}  // namespace lattice::app
