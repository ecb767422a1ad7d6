import os as os
import sys as sys

from _typeshed import FileDescriptorOrPath

def add_code_after_line(file_path: FileDescriptorOrPath, code_to_add: str, target_line: str) -> None: ...

code1: str
base_path: str
file_path_html: str
