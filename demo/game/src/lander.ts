// lander: the demo game's second module. Once core has the helper modules and the settings, it
// builds the game: the lobby screen from the demo's UI packages (lobby.ts) and its settings
// window (settings.ts: volume, language, a pilot name the game server echoes), the notice and the
// logo through the load manager, music and click sounds, the connection to the game server whose
// chat lines fill the lobby's chat panel, the web server's notice over HTTP, the role report
// after the login, and one deliberate script error for the report collector. It ends the
// resource-update screen when the lobby is ready.
{
  const Z = host.Zarvo;
  const LM = Z.LoadManager.Inst!;
  const Sound = Z.SoundManager.Inst!;

  // The lobby's parts report in here; the update screen ends when all are in.
  const parts = new Set<string>(['notice', 'lobby']);
  const partReady = (name: string): void => {
    if (!parts.delete(name)) return;
    if (parts.size > 0) return;
    const view = Z.ResUpdateView.Inst;
    if (view) view.Hide();
    console.log('lander: the lobby is ready; the update screen is closed');
    console.log('lander: the game is running');
  };

  console.log('lander: loading the notice and the logo');

  LM.LoadTxt('res/txt/notice', (url: string, text: unknown) => {
    if (typeof text !== 'string' || !text) return console.error('lander: ' + url + ' did not load');
    const first = game.modules ? game.modules.util.firstLine(text) : text;
    console.log('lander: notice says "' + first + '"');
    partReady('notice');
  });

  LM.LoadImage('res/img/logo', (url: string, image: unknown) => {
    const tex = image ? (image as host.Zarvo.ImageAsset).Tex : null;
    if (!tex) return console.error('lander: ' + url + ' did not load');
    console.log('lander: logo loaded' + (tex.width ? ' (' + tex.width + 'x' + tex.height + ')' : ''));
  }, 30);

  const gsap = typeof window !== 'undefined' ? window.gsap : undefined;
  if (gsap) {
    const ship = { y: 100 };
    gsap.to(ship, {
      y: 0,
      duration: 1.5,
      ease: 'power2.out',
      onComplete: () => console.log('lander: touched down, y = ' + ship.y),
    });
    console.log('lander: descending with gsap ' + gsap.version);
  } else {
    console.warn('lander: gsap is not in the built-in assets');
  }

  // The sound manager's volume is 0 until a game sets it: the demo starts at 80%, which the
  // settings window's slider then changes.
  Sound.soundVolume = 0.8;
  // The host plays silence where the machine has no audio device (and logs that once).
  const music = Sound.PlayMusic('bgm');
  console.log('sound: music "bgm" requested' + (music ? ' on a channel (state ' + music.state + ')' : ', no channel'));

  game.whenReady((m, config) => {
    let lobby: import('./lobby').Lobby | null = null;
    let connection: import('./net').GameConnection | null = null;
    let settings: import('./settings').SettingsWindow | null = null;
    const chatLines: [string, string][] = [];
    // What every service says, shown on the lobby's status line.
    const facts: { [service: string]: string } = { login: 'logging in…', net: 'game server: offline', web: '' };
    const showFacts = (): void => {
      if (lobby) lobby.setStatus(Object.values(facts).filter((f) => f).join('   ·   '));
    };
    const fact = (service: string, text: string): void => {
      facts[service] = text;
      showFacts();
    };
    game.whenLoggedIn((user) => fact('login', user.userName + ' (uid ' + user.uid + ')'));
    const sayHello = (): void => {
      const name = game.user ? game.user.userName : 'pilot';
      if (connection && connection.connected) connection.say(name, 'Hello from the lobby! <face>smile</face>');
      else fact('note', 'not connected to the game server');
    };
    const openSettings = (): void => {
      if (!settings) {
        settings = new m.settings.SettingsWindow({
          name: (name: string) => {
            if (connection && connection.connected) connection.sendName(name);
            else if (settings) settings.showEcho('Not connected to the game server.');
          },
        });
      }
      settings.show();
    };
    m.lobby.Lobby.load({ say: sayHello, settings: openSettings }, (built) => {
      if (!built) return;
      lobby = built;
      game.everyFrame((ms: number) => built.tick(ms));
      for (const [from, text] of chatLines.splice(0)) built.chat(from, text);
      built.onNote = (text: string) => fact('note', text);
      showFacts();
      console.log('lander: the lobby is on the stage');
      partReady('lobby');
      if (config.tour) {
        const tour = config.tour;
        if (tour.clickLinkAfter !== undefined) {
          setTimeout(() => {
            console.log('lander: the tour clicks the chat\'s first link');
            built.clickFirstLink();
          }, tour.clickLinkAfter);
        }
        if (tour.settingsAfter !== undefined) {
          const walk = tour.settings ?? { volume: 35, language: 'zh', name: 'Nova' };
          setTimeout(() => {
            console.log('lander: the tour presses "Settings"');
            built.press('btnSettings');
            if (settings) settings.tour(walk.volume, walk.language, walk.name, 300);
          }, tour.settingsAfter);
        }
        if (tour.playAfter !== undefined) {
          setTimeout(() => {
            console.log('lander: the tour presses "Play"');
            built.press('btnPlay');
          }, tour.playAfter);
        }
        if (tour.missionsAfter !== undefined) {
          const row = tour.missionsRow ?? 0;
          setTimeout(() => {
            console.log('lander: the tour scrolls the missions to row ' + row);
            built.showMission(row);
          }, tour.missionsAfter);
        }
        if (tour.shopTabAfter !== undefined) {
          setTimeout(() => {
            console.log('lander: the tour closes the shop panel and opens the shop tab');
            built.closeShop();
            built.showTab('shop');
          }, tour.shopTabAfter);
        }
      }
    });
    const showChat = (from: string, text: string): void => {
      console.log('chat: ' + from + ': ' + text);
      if (lobby) lobby.chat(from, text);
      else chatLines.push([from, text]);
    };

    // The web server's JSON endpoint.
    if (!config.web) console.log('http: no web server in the settings');
    else Z.HttpManager.Get(config.web + 'api/notice', (res: host.Zarvo.HttpResponse | null) => {
      if (!res || !res.IsSuccess) {
        fact('web', 'web: no answer');
        console.warn('http: the notice did not come (' + (res ? 'state ' + res.state + ', code ' + res.code : 'no answer') + ')');
      } else {
        try {
          const notice = JSON.parse(res.data) as { title: string; players: number; lines: string[] };
          console.log('http: notice "' + notice.title + '", ' + notice.lines.length + ' lines, ' +
                      notice.players + ' players online: ' + notice.lines[0]);
          for (const line of notice.lines) showChat('notice', line);
          fact('web', 'web: ' + notice.players + ' online');
        } catch (e) {
          console.warn('http: the notice is not JSON: ' + m.util.errorText(e));
        }
      }
    });

    // The game server.
    if (!config.servers.length) return console.log('net: no game server in the settings; playing offline');
    const server = config.servers[0];
    fact('net', 'game server: connecting');
    connection = new m.net.GameConnection(server, {
      welcome: (motd: string) => {
        console.log('net: welcome "' + motd + '"');
        fact('net', 'game server: connected');
      },
      chat: showChat,
      pong: (id: number) => {
        console.log('net: pong ' + id);
        fact('net', 'game server: connected, pong ' + id);
      },
      closed: (code: number) => fact('net', 'game server: closed (' + code + '), reconnecting'),
      named: (name: string, text: string) => {
        console.log('net: the game server calls the pilot "' + name + '": ' + text);
        if (settings) settings.showEcho(text);
        if (lobby) lobby.setPilot(name);
      },
    });
    connection.start();
  });

  // The role report, once the channel has logged the player in.
  game.whenLoggedIn((user: host.channel.UserInfo) => {
    const sdk = Z.SdkEventHandle.Inst!;
    const role = new host.channel.RoleInfo();
    role.serverID = '1';
    role.serverName = 'local';
    role.gameRoleID = 'r' + user.uid;
    role.gameRoleName = user.userName + '-pilot';
    role.gameRoleLevel = '1';
    role.vipLevel = '0';
    role.gameRoleBalance = '100';
    role.roleCreateTime = String(Math.floor(Date.now() / 1000));
    sdk.reportCreateRole(role);
    sdk.reportEnterGame(role);
    console.log('lander: role "' + role.gameRoleName + '" reported (create, enter game)');
  });

  // The demo's one deliberate script error: it reaches the engine log and, through the log
  // hook, the report collector. Nothing else depends on it.
  setTimeout(() => {
    throw new Error('demo: the deliberate script error, for the report collector');
  }, 1500);
}
