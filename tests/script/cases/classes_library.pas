// TComponent, TBits, the streams and the collections.
var
  root, child, other: TComponent;
  bits: TBits;
  ss: TStringStream;
  ms: TMemoryStream;
  fs: TFileStream;
  buf: string;
  n: Integer;
  items: TCollection;
  item: TCollectionItem;
  path: string;
begin
  root := TComponent.Create(nil);
  root.Name := 'root';
  child := TComponent.Create(root);
  child.Name := 'Child';
  child.Tag := 7;
  other := TComponent.Create(root);
  other.Name := 'other';
  WriteLn(IntToStr(root.ComponentCount) + ' ' + root.Components[1].Name + ' ' +
    child.Owner.Name + ' ' + IntToStr(root.FindComponent('CHILD').Tag) + ' ' +
    BoolToStr(root.FindComponent('none') = nil, True) + ' ' + BoolToStr(root.Owner = nil, True));
  other.Free;
  WriteLn(IntToStr(root.ComponentCount));
  root.Free;
  try
    WriteLn(child.Name);
  except
    on E: Exception do WriteLn('owned and freed: ' + E.Message);
  end;

  bits := TBits.Create;
  bits.Size := 4;
  bits[1] := True;
  bits[0] := True;
  bits[9] := True;
  WriteLn(IntToStr(bits.Size) + ' ' + IntToStr(bits.OpenBit) + ' ' + BoolToStr(bits[9], True) +
    BoolToStr(bits.Bits[3], True));
  try
    if bits[10] then WriteLn('no');
  except
    WriteLn(ExceptionParam);
  end;
  try
    bits[-1] := True;
  except
    WriteLn('-1: ' + ExceptionParam);
  end;
  bits.Size := 0;
  try
    bits[-1] := False;
  except
    WriteLn('-1 of none: ' + ExceptionParam);
  end;
  try
    bits[2147483647] := True;
  except
    WriteLn('beyond: ' + ExceptionParam);
  end;
  bits.Free;

  ss := TStringStream.Create('hello');
  ss.Position := ss.Size;
  ss.WriteString(' world');
  WriteLn(ss.DataString + ' ' + IntToStr(ss.Size) + ' ' + IntToStr(ss.Position));
  ss.Seek(0, soFromBeginning);
  WriteLn(ss.ReadString(5) + '|' + IntToStr(ss.Seek(-3, soFromEnd)) + '|' + ss.ReadString(10));
  ms := TMemoryStream.Create;
  n := ms.CopyFrom(ss, 0);
  ms.Position := 6;
  n := ms.Read(buf, 3);
  WriteLn(IntToStr(n) + ' ' + buf + ' ' + IntToStr(ms.Size));
  path := TempFileName;
  ms.SaveToFile(path);
  fs := TFileStream.Create(path, fmOpenReadWrite);
  fs.Seek(0, soFromEnd);
  n := fs.Write('!!', 2);
  fs.Position := 0;
  n := fs.Read(buf, 100);
  WriteLn(buf + ' ' + IntToStr(n) + ' ' + IntToStr(fs.Size));
  fs.Free;
  ms.Clear;
  ms.LoadFromFile(path);
  WriteLn(IntToStr(ms.Size));
  ms.Free;
  fs := TFileStream.Create(path, fmCreate);
  fs.Free;
  fs := TFileStream.Create(path, fmOpenRead);
  WriteLn(IntToStr(fs.Size));
  try
    fs.Write('x', 1);
  except
    WriteLn(ExceptionParam);
  end;
  fs.Free;
  try
    fs := TFileStream.Create('/nonexistent/dir/file', fmOpenRead);
  except
    WriteLn(Copy(ExceptionParam, 1, 40));
  end;

  items := TCollection.Create(TCollectionItem);
  item := items.Add;
  item.DisplayName := 'first';
  items.Add.DisplayName := 'second';
  item := TCollectionItem.Create(items);
  WriteLn(IntToStr(items.Count) + ' ' + items.Items[1].DisplayName + ' ' + item.DisplayName + ' ' +
    IntToStr(item.ID) + ' ' + IntToStr(item.Index));
  item.Index := 0;
  WriteLn(items.Items[0].DisplayName + ' ' + items.Items[1].DisplayName + ' ' +
    IntToStr(items.Items[2].Index));
  items.Delete(0);
  WriteLn(IntToStr(items.Count) + ' ' + BoolToStr(items.Items[0].Collection = items, True));
  items.Free;
end.
