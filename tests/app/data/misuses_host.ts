// Uses the declarations must refuse: each line is one type error.
const wrongType: number = host.gui.Stage.Inst!.name;
host.eng.Vector2.Dot(1, 2);
host.Zarvo.LoadManager.Inst!.LoadImage();
host.gui.Stage.Inst!.numChildren = 3;
const notAList: host.gui.List = host.gui.Package.CreateObject('a', 'b')!;
