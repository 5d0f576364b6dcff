// The example package's second unit: a control that uses the first.
unit Widgets.Controls;

interface

uses
  Vcl.Controls, Widgets.Core;

type
  TWidget = class(TCustomControl)
  public
    function Version: string;
  end;

implementation

function TWidget.Version: string;
begin
  Result := WidgetsVersion;
end;

end.
