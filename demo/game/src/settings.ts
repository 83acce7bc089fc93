// settings: the settings window, a toolkit window whose content pane "SettingsPanel" of the
// lobby package brings its frame (title, close button, drag bar; modal): a volume slider that
// drives the sound manager's volume, a language combo box that names the window in that
// language, and a pilot-name field whose submitted name goes to the game server; the server's
// answer is shown under it.
import { click, screenCentre } from './util';

const gui = host.gui;

// The window's title in each language of the combo box (by its values).
export const Titles: { [language: string]: string } = {
  en: 'Settings',
  zh: '设置',
  de: 'Einstellungen',
  ja: '設定',
};

export interface SettingsActions {
  // The player submitted a pilot name (Enter in the name field).
  name(name: string): void;
}

function part<T>(pane: host.gui.Component, name: string): T {
  const found = pane.GetChild(name);
  if (!found) throw new Error('settings: the package has no child "' + name + '"');
  return found as unknown as T;
}

export class SettingsWindow {
  readonly window: host.gui.Window;
  readonly volume: host.gui.Slider;
  readonly language: host.gui.ComboBox;
  readonly nameField: host.gui.TextInput;
  private readonly volumeValue: host.gui.Text;
  private readonly echo: host.gui.Text;

  constructor(private readonly actions: SettingsActions) {
    const made = gui.Package.CreateObject('lobby', 'SettingsPanel');
    const pane = made ? made.asComponent : null;
    if (!pane) throw new Error('settings: the package "lobby" has no component "SettingsPanel"');
    this.window = new gui.Window();
    this.window.contentPane = pane;
    this.volume = part<host.gui.Slider>(pane, 'volume');
    this.volumeValue = part<host.gui.Text>(pane, 'volumeValue');
    this.language = part<host.gui.ComboBox>(pane, 'language');
    this.nameField = part<host.gui.TextInput>(pane, 'playerName');
    this.echo = part<host.gui.Text>(pane, 'echo');

    // The slider starts where the sound manager's volume is.
    const sound = host.Zarvo.SoundManager.Inst;
    this.volume.value = Math.round(sound.soundVolume * 100);
    this.volumeValue.text = String(this.volume.value);
    this.volume.AddEventListener('onChanged', () => {
      const percent = Math.round(this.volume.value);
      sound.soundVolume = percent / 100;
      this.volumeValue.text = String(percent);
      console.log('settings: volume ' + percent + '% (the sound manager\'s volume is now ' +
                  sound.soundVolume.toFixed(2) + ')');
    });
    this.language.AddEventListener('onChanged', () => {
      const language = this.language.value;
      this.window.title = Titles[language] ?? Titles.en;
      console.log('settings: language "' + language + '" (' + this.language.title + '), the window is titled "' +
                  this.window.title + '"');
    });
    this.nameField.AddEventListener('onSubmit', () => this.submit());
    this.window.onShown = () => console.log('settings: the window "' + this.window.title + '" is open');
    this.window.onHide = () => console.log('settings: the window is closed');
  }

  show(): void {
    this.window.Show();
    this.window.CenterOnStage();
  }

  get showing(): boolean {
    return this.window.isShowing;
  }

  // The game server's answer to the name.
  showEcho(text: string): void {
    this.echo.text = text;
  }

  private submit(): void {
    const name = this.nameField.text.trim();
    if (!name) {
      this.showEcho('Type a name first.');
      return;
    }
    console.log('settings: the pilot name "' + name + '" goes to the game server');
    this.showEcho('Sending "' + name + '"…');
    this.actions.name(name);
  }

  // The scripted tour (pictures and end-to-end runs): through the stage's input, as a player
  // would, drags the volume grip to `volume` percent, picks the language `language` in the
  // dropdown and types `name` into the name field, pressing Enter. Steps are `gap` ms apart.
  tour(volume: number, language: string, name: string, gap: number): void {
    const stage = gui.Stage.Inst;
    const steps: (() => void)[] = [
      () => {
        const grip = this.volume.grip;
        if (!grip) return console.warn('settings: the slider has no grip');
        const [x, y] = screenCentre(grip);
        const length = this.volume.width;
        const scale = stage.contentScale;
        const target = x + ((volume - this.volume.value) / (this.volume.max - this.volume.min)) * length * scale;
        stage.PointerDown(x, y);
        stage.PointerMove((x + target) / 2, y);
        stage.PointerMove(target, y);
        stage.PointerUp(target, y);
      },
      () => click(this.language),
      () => {
        const list = this.language.list;
        const index = this.language.values.indexOf(language);
        const row = list && index >= 0 ? list.GetChildAt(index) : null;
        if (!row) return console.warn('settings: the dropdown has no row for "' + language + '"');
        click(row);
      },
      () => {
        click(this.nameField);
        stage.TypeText(name);
        stage.KeyDown(13);
      },
    ];
    steps.forEach((step, i) => setTimeout(step, gap * (i + 1)));
  }
}
