// What the demo's modules share through the global scope. core and lander are evaluated as
// plain scripts; the helper modules are CommonJS modules read with require().

interface DemoModules {
  util: typeof import('./util');
  framing: typeof import('./framing');
  net: typeof import('./net');
  chat: typeof import('./chat');
  lobby: typeof import('./lobby');
  settings: typeof import('./settings');
}

interface DemoConfig {
  title: string;
  servers: { name: string; host: string; port: number }[];
  web: string;
  // A scripted tour for pictures of the screens and end-to-end runs, times in milliseconds after
  // the lobby is up: the chat's first link is clicked; the shop panel is closed and the shop tab
  // opened; the settings window is opened by its button and used through the stage's input
  // (the volume slider dragged, a language picked, a pilot name typed and sent); the Play
  // button pressed; the missions list scrolled to a row.
  tour?: {
    clickLinkAfter?: number;
    shopTabAfter?: number;
    settingsAfter?: number;
    settings?: { volume: number; language: string; name: string };
    playAfter?: number;
    missionsAfter?: number;
    missionsRow?: number;
  };
}

interface DemoGame {
  frames: number;
  elapsed: number;
  modules: DemoModules | null;
  config: DemoConfig | null;
  user: host.channel.UserInfo | null;
  // Runs `fn` once the helper modules and the game's settings are in (at once when they are).
  whenReady(fn: (modules: DemoModules, config: DemoConfig) => void): void;
  // Calls `fn` every frame with the frame time in milliseconds.
  everyFrame(fn: (ms: number) => void): void;
  // Runs `fn` once the player has logged in through the channel.
  whenLoggedIn(fn: (user: host.channel.UserInfo) => void): void;
}

declare var game: DemoGame;

// GSAP, from the built-in "js/gsap.js": the little of it the demo uses.
interface GsapTween {
  kill(): void;
}
interface Gsap {
  version: string;
  to(target: object, vars: { [key: string]: unknown }): GsapTween;
}
declare var window: { gsap?: Gsap } | undefined;
