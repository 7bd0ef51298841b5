// The workspace file picker, for apps to import.
export { FilePicker } from './FilePicker';
export type { FilePickerProps, PickerMode, SaveFormat } from './FilePicker';
export { EntryIcon, FileIcon, FolderIcon, HiddenFilesIcon, fileKind } from './fileIcons';
export { NO_EXTENSION } from './pickerModel';
