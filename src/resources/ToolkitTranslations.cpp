#include "resources/ToolkitTranslations.h"

namespace kzr
{
// UTF-8. The translations are written without accents, except the dialogs'
// "No" answer, which would read as a misspelt word without its tilde.
const char* const kToolkitTranslations =
    "language: pt-BR\n"
    "countries: br pt\n"
    "\"Output:\" = \"Saida:\"\n"
    "\"Input:\" = \"Entrada:\"\n"
    "\"Device:\" = \"Dispositivo:\"\n"
    "\"Audio device type:\" = \"Tipo de dispositivo:\"\n"
    "\"Active output channels:\" = \"Saidas ativas:\"\n"
    "\"Active input channels:\" = \"Entradas ativas:\"\n"
    "\"Sample rate:\" = \"Amostragem:\"\n"
    "\"Audio buffer size:\" = \"Buffer:\"\n"
    "\"Test\" = \"Testar\"\n"
    "\"Plays a test tone\" = \"Toca um tom de teste\"\n"
    "\"Control Panel\" = \"Painel de controle\"\n"
    "\"Reset Device\" = \"Reiniciar dispositivo\"\n"
    "\"Show advanced settings...\" = \"Mostrar opcoes avancadas...\"\n"
    "\"(no audio output channels found)\" = \"(nenhum canal de saida encontrado)\"\n"
    "\"(no audio input channels found)\" = \"(nenhum canal de entrada encontrado)\"\n"
    "\"Error when trying to open audio device!\" = \"Erro ao abrir o dispositivo de audio!\"\n"
    "\"Active MIDI inputs:\" = \"Entradas MIDI ativas:\"\n"
    "\"MIDI Output:\" = \"Saida MIDI:\"\n"
    "\"No MIDI inputs available\" = \"Nenhuma entrada MIDI disponivel\"\n"
    "\"Bluetooth MIDI\" = \"MIDI Bluetooth\"\n"
    "\"none\" = \"nenhum\"\n"
    "\"<< none >>\" = \"<< nenhum >>\"\n"
    "\"Default\" = \"Padrao\"\n"
    "\"OK\" = \"OK\"\n"
    "\"Cancel\" = \"Cancelar\"\n"
    "\"Yes\" = \"Sim\"\n"
    "\"No\" = \"N\xc3\xa3o\"\n"
    "\"Open\" = \"Abrir\"\n";
} // namespace kzr
