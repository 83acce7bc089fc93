
// soak: the soak run's churn, appended to the game's lander by tools/soak/soak.sh (it is not
// part of the demo game). Every 2.5 seconds it loads the soak archives (texts and images) with
// a one-second clear time and lets them go at once, so each is released and then loaded again
// from the cache; it plays a click each round and logs its counts once a minute.
{
  const Z = host.Zarvo;
  const LM = Z.LoadManager.Inst!;
  const Sound = Z.SoundManager.Inst!;
  const urls: string[] = [];
  for (let i = 0; i < 8; i++) urls.push('res/txt/soak/t' + i);
  for (let i = 0; i < 4; i++) urls.push('res/img/soak/i' + i);
  let rounds = 0;
  let loads = 0;
  let failures = 0;
  let releases = 0;
  let sounds = 0;
  const previous = LM.OnClearRes;
  LM.OnClearRes = (url: string) => {
    if (url.indexOf('/soak/') >= 0) releases++;
    if (previous) previous(url);
  };
  const done = (url: string, data: unknown): void => {
    if (data) loads++;
    else failures++;
    LM.ClearRef(url);
  };
  const round = (): void => {
    rounds++;
    for (const url of urls) {
      if (url.indexOf('res/img/') === 0) LM.LoadImage(url, done, 1);
      else LM.LoadTxt(url, done, 1);
    }
    if (Sound.PlaySound('click', 1)) sounds++;
    setTimeout(round, 2500);
  };
  const report = (): void => {
    console.log('soak: ' + rounds + ' rounds, ' + loads + ' loads, ' + releases + ' releases, ' +
                failures + ' failures, ' + sounds + ' sounds');
    setTimeout(report, 60000);
  };
  setTimeout(round, 1000);
  setTimeout(report, 60000);
}
