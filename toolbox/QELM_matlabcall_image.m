function img = QELM_matlabcall_image(command, imsize)
% QELM_matlabcall_image  A Mathematica graphic as the kernel draws it.
%
%   QELM_matlabcall_image(CMD) has the kernel export the graphic that the
%   command CMD gives (Plot[...], Plot3D[...], Show[...], any graphic) as a
%   PNG picture, and shows the picture in the current axes, as image does
%   (in a new figure when there is none).
%
%   IMG = QELM_matlabcall_image(CMD) returns the picture instead, as an
%   H-by-W-by-3 uint8 RGB array.
%
%   IMG = QELM_matlabcall_image(CMD, [W H]) asks for a picture of W by H
%   pixels (ImageSize -> {W, H}); without it the kernel's own size is used.
%
%   The picture is the kernel's own drawing, so it shows what the native
%   drawing of QELM_matlabcall_plot may not (typeset labels, lighting of
%   surfaces). The kernel writes it to a file in a folder of its own that
%   this function makes under tempdir; the file and the folder are deleted
%   afterwards, also when the export fails. A command whose value the
%   kernel cannot export raises an error with the kernel's answer; errors
%   of the call itself keep their QELM_matlabcall identifiers, as in
%   QELM_matlabcall_plot.
%
%   Examples:
%     QELM_matlabcall_image('Plot3D[Sin[x y], {x, 0, 3}, {y, 0, 3}]')
%     img = QELM_matlabcall_image('Plot[Sin[x], {x, 0, Pi}]', [400 250]);
%     imwrite(img, 'sine.png')
%
%   See also QELM_matlabcall_plot, QELM_matlabcall.

if nargin < 1 || ~ischar(command) || size(command, 1) ~= 1
  error('QELM_matlabcall_image:input', 'CMD must be a character row, such as ''Plot[Sin[x], {x, 0, Pi}]''');
end
option = '';
if nargin > 1
  if ~isnumeric(imsize) || numel(imsize) ~= 2 || any(imsize ~= round(imsize)) || any(imsize < 1) ...
     || any(imsize > 10000)
    error('QELM_matlabcall_image:input', 'The size must be [W H], two whole numbers of pixels');
  end
  option = sprintf(', ImageSize -> {%d, %d}', imsize(1), imsize(2));
end

% A folder of our own: mkdir fails rather than use one that exists, and
% nobody else can put a file or a link into it before the kernel writes.
folder = tempname;
[made, msg] = mkdir(folder);
if ~made || ~isempty(msg)
  error('QELM_matlabcall_image:temp', 'Cannot make a temporary folder %s: %s', folder, msg);
end
file = fullfile(folder, 'graphic.png');
try
  pic = exported(command, file, option);
catch
  err = lasterror;
  remove(file, folder);
  rethrow(err);
end
remove(file, folder);
if nargout == 0
  % As plot does: the current axes, or a new figure when there is none.
  image(pic);
  axis image off;
else
  img = pic;
end
end

function pic = exported(command, file, option)
% The kernel reads the command on its own, held, so that a syntax error is
% shown in the user's command and not in this request; the answer is s for
% that, and Export's otherwise.
r = '';
failure = [];
request = ['With[{h = ToExpression[' QELM_matlabcall_to_command(command) ', InputForm, Hold]}, ' ...
           'If[h === $Failed, "s", Export[' QELM_matlabcall_to_command(file) ', ReleaseHold[h], "PNG"' ...
           option ']]]'];
out = evalc('try, r = QELM_matlabcall(request); catch, failure = lasterror; end');
% Export is a file-type marker, so the answer is printed too: not twice.
echo = [r, char(10)];
if numel(out) >= numel(echo) && strcmp(out(end - numel(echo) + 1:end), echo)
  out = out(1:end - numel(echo));
end
fprintf('%s', out);
if ~isempty(failure)
  % The call's own identifier, so that a switch on err.identifier works
  % as it does for a call of QELM_matlabcall.
  failure.message = ['QELM_matlabcall_image: ' command ' failed: ' failure.message];
  rethrow(failure);
end
if strcmp(r, 's')
  error('QELM_matlabcall_image:kernel', ...
        'QELM_matlabcall_image: the kernel cannot read %s: a syntax error', command);
end
if ~strcmp(r, file) || ~exist(file, 'file')
  error('QELM_matlabcall_image:export', ...
        'QELM_matlabcall_image: the kernel could not export %s as a picture: it answered %s', ...
        command, r);
end
[pic, map] = imread(file);
pic = rgb8(pic, map);
end

function pic = rgb8(pic, map)
% The picture as H-by-W-by-3 uint8 whatever its file holds: a palette's
% indices, a grey level, 16 bits a sample, or (as Octave reads a picture
% whose samples are all 0 or full) logical.
if ~isempty(map)
  pic = ind2rgb(pic, map);
end
if islogical(pic)
  pic = uint8(pic) * 255;
elseif isa(pic, 'uint16')
  pic = uint8(double(pic) / 257);
elseif ~isa(pic, 'uint8')
  pic = uint8(255 * double(pic));
end
if size(pic, 3) == 1
  pic = repmat(pic, [1 1 3]);
end
end

function remove(file, folder)
if exist(file, 'file')
  delete(file);
end
rmdir(folder);
end
