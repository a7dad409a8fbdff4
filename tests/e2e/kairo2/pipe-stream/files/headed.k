echo script before the pipe
listen '|head -1'
echo read through head from the script
echo script after the pipe
