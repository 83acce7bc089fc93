// core: the demo game's first module. It installs the frame and focus hooks, loads the helper
// modules and the game's settings, and logs the player in through the channel SDK; lander,
// evaluated after it, builds the game on top.
{
  const Z = host.Zarvo;
  const LM = Z.LoadManager.Inst!;
  const helperModules: (keyof DemoModules)[] = ['util', 'framing', 'net', 'chat', 'lobby', 'settings'];
  const configUrl = 'config/demo.json';

  const waiting: ((modules: DemoModules, config: DemoConfig) => void)[] = [];
  const waitingLogin: ((user: host.channel.UserInfo) => void)[] = [];
  const frameHooks: ((ms: number) => void)[] = [];
  const g: DemoGame = {
    frames: 0,
    elapsed: 0,
    modules: null,
    config: null,
    user: null,
    whenReady(fn) {
      if (g.modules && g.config) fn(g.modules, g.config);
      else waiting.push(fn);
    },
    everyFrame(fn) {
      frameHooks.push(fn);
    },
    whenLoggedIn(fn) {
      if (g.user) fn(g.user);
      else waitingLogin.push(fn);
    },
  };
  (globalThis as unknown as { game: DemoGame }).game = g;

  console.log('core: the game scripts start');

  Z.Timer.Inst!.updateAction = (ms: number) => {
    g.frames += 1;
    g.elapsed += ms;
    for (const fn of frameHooks) fn(ms);
    if (g.frames % 120 === 0)
      console.log('core: ' + (g.modules ? g.modules.util.describe(g) : g.frames + ' frames'));
  };

  Z.App.Inst!.focusAction = (focused: boolean) => {
    console.log('core: focus ' + (focused ? 'gained' : 'lost'));
  };

  const maybeReady = (): void => {
    if (!g.modules || !g.config) return;
    for (const fn of waiting.splice(0)) fn(g.modules, g.config);
  };

  // A module is required by the path the load manager holds it under, so every helper is
  // loaded first; they require one another by relative paths.
  let arrived = 0;
  let failed = false;
  for (const name of helperModules) {
    LM.LoadTxt('res/js/' + name, (url: string, text: unknown) => {
      if (typeof text !== 'string' || text.length === 0) {
        failed = true;
        console.error('core: the helper module ' + url + ' did not load');
        return;
      }
      if (++arrived < helperModules.length || failed) return;
      g.modules = {
        util: require('res/js/util'),
        framing: require('res/js/framing'),
        net: require('res/js/net'),
        chat: require('res/js/chat'),
        lobby: require('res/js/lobby'),
        settings: require('res/js/settings'),
      };
      console.log('core: helper modules ready (' + helperModules.join(', ') + ')');
      maybeReady();
    });
  }

  LM.LoadTxt(configUrl, (url: string, text: unknown) => {
    try {
      const config = JSON.parse(String(text)) as DemoConfig;
      if (!Array.isArray(config.servers)) throw new Error('it lists no game servers');
      if (typeof config.web !== 'string') throw new Error('it names no web server');
      g.config = config;
      const server = config.servers[0];
      console.log('core: settings read from ' + url + ' (game server ' +
                  (server ? server.host + ':' + server.port : 'none') + ', web ' + (config.web || 'none') + ')');
      maybeReady();
    } catch (e) {
      console.error('core: ' + url + ' is not the game settings: ' + (e instanceof Error ? e.message : String(e)));
    }
  });

  // The channel SDK was ready before the scripts started: log in through it.
  const Sdk = Z.SdkEventHandle;
  Sdk.LoginSuccess = (user: host.channel.UserInfo | null) => {
    if (!user) return;
    g.user = user;
    Z.Logger.Inst!.uid = user.uid;
    console.log('core: logged in through the ' + Sdk.Inst!.channelName() + ' channel as ' + user.userName +
                ' (uid ' + user.uid + ')');
    for (const fn of waitingLogin.splice(0)) fn(user);
  };
  Sdk.LoginFail = (error: host.channel.ErrorInfo | null) => {
    console.warn('core: the login failed: ' + (error ? error.errMsg : 'no reason given'));
  };
  console.log('core: logging in');
  Sdk.Inst!.login();
}
