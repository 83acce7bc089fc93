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

// Where an object is on the screen, in pixels: the centre of its box, summed up its parents
// (objects that neither scale nor scroll, as the lobby's buttons and the settings window's).
export function screenCentre(object: host.gui.Object): [number, number] {
  let x = object.width / 2;
  let y = object.height / 2;
  for (let o: host.gui.Object | null = object; o; o = o.parent) {
    x += o.x;
    y += o.y;
  }
  const scale = host.gui.Stage.Inst.contentScale;
  return [x * scale, y * scale];
}

// A press and a release on an object, through the stage's input as a player's click.
export function click(object: host.gui.Object): void {
  const [x, y] = screenCentre(object);
  const stage = host.gui.Stage.Inst;
  stage.PointerDown(x, y);
  stage.PointerUp(x, y);
}
