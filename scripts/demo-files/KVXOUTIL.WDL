; Menu library of the KVXOUTIL project, as the host runtime stand-in reads it.
; One section per window: its caption, its title, and ButtonN=CODE,Caption.
[KVXOUTIL]
Caption=KVX - Boîte à outils
Title=Outils de maintenance KVX
Button1=B01,Sauvegarde des données
Button2=B02,Restauration des données
Button3=B03,Réindexation des fichiers
Button4=B07,Mise à jour de la structure des données
Button5=B05,Outil WDMAP
Button6=B06,Outil WD533NDX
Button7=B10,Paramètres (PARAM.DTA)
Button8=B11,Configuration (SETUP.DTA)
Button9=CLU,Contrat de licence
Button10=TMV,Assistance à distance (TeamViewer)
Button11=B08,Mise à jour du logiciel
Button12=ESC,Quitter
