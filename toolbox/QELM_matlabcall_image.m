function img = QELM_matlabcall_image(command, imsize)
% QELM_matlabcall_image  A Mathematica graphic as the kernel draws it.
%
%   QELM_matlabcall_image(CMD) has the kernel export the graphic that the
%   command CMD gives (Plot[...], Plot3D[...], Show[...], any graphic) as a
%   PNG picture, and shows the picture in a new figure.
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
%   kernel cannot export raises an error with the kernel's answer.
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
catch e
  remove(file, folder);
  rethrow(e);
end
remove(file, folder);
if nargout == 0
  figure;
  image(pic);
  axis image off;
else
  img = pic;
end
end

function pic = exported(command, file, option)
r = '';
failure = '';
request = ['Export[' QELM_matlabcall_to_command(file) ', (' command '), "PNG"' option ']'];
out = evalc('try, r = QELM_matlabcall(request); catch e, failure = e.message; end');
% Export is a file-type marker, so the answer is printed too: not twice.
echo = [r, char(10)];
if numel(out) >= numel(echo) && strcmp(out(end - numel(echo) + 1:end), echo)
  out = out(1:end - numel(echo));
end
fprintf('%s', out);
if ~isempty(failure)
  error('QELM_matlabcall_image:kernel', 'QELM_matlabcall_image: %s failed: %s', command, failure);
end
if ~strcmp(r, file) || ~exist(file, 'file')
  error('QELM_matlabcall_image:export', ...
        'QELM_matlabcall_image: the kernel could not export %s as a picture: it answered %s', ...
        command, r);
end
pic = imread(file);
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
