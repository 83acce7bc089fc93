// util: small helpers of the demo game.

export interface FrameCount {
  frames: number;
  elapsed: number;
}

export function describe(game: FrameCount): string {
  return game.frames + ' frames after ' + Math.round(game.elapsed) + ' ms';
}

export function firstLine(text: string): string {
  const end = text.indexOf('\n');
  return end < 0 ? text : text.slice(0, end);
}

// Text of a value that a script error or a server may have handed over.
export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
