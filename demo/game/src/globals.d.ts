// What the demo's modules share through the global scope. core and lander are evaluated as
// plain scripts; the helper modules are CommonJS modules read with require().

interface DemoModules {
  util: typeof import('./util');
  framing: typeof import('./framing');
  net: typeof import('./net');
  chat: typeof import('./chat');
  lobby: typeof import('./lobby');
}

interface DemoConfig {
  title: string;
  servers: { name: string; host: string; port: number }[];
  web: string;
  // A scripted tour for pictures of the screens: the chat's first link is clicked this many
  // milliseconds after the lobby is up; then, when set, the shop panel is closed and the shop
  // tab opened.
  tour?: { clickLinkAfter: number; shopTabAfter?: number };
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
