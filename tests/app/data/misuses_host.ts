// Uses the declarations must refuse: each line is one type error.
const wrongType: number = host.gui.GRoot.inst!.name;
host.eng.Vector2.Dot(1, 2);
host.Zarvo.LoadManager.Inst!.LoadImage();
host.gui.GRoot.inst!.numChildren = 3;
const notAList: host.gui.GList = host.gui.UIPackage.CreateObject('a', 'b')!;
